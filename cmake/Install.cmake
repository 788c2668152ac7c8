# Installing the suite: `cmake --install build --prefix P`, and its Debian
# package (`cpack -G DEB` in the build tree).
#
#   P/bin/                      the programs, under the names below
#   P/libexec/tessera/          hostcmd and pkzip (platform/programs/*): found
#                               from the installed programs' own place, at the
#                               end of the DOS PATH, so a user's own pkzip wins
#   P/lib/                      libtessera.a and the platform under it
#   P/include/tessera/          TESSERA.h and the DOS runtime headers dos/*.h
#   P/lib/pkgconfig/tessera.pc  pkg-config
#   P/lib/cmake/TESSERA/        find_package(TESSERA): TESSERA::tessera
#   P/share/man/man{1,3,7}/     the manuals (docs/man/)
#   P/share/tessera/            the sample picture and the demo's sprite sheet

# Each program's build target and the name it is installed under. UPDATE is
# installed as tessera-update: "update" is a generic verb that other systems
# use for other commands (the classic Unix buffer-flush daemon is
# /sbin/update), and a suite program must not answer for them.
set(SUITE_INSTALLED_PROGRAMS
  vuepic vuepic
  update tessera-update
  numhex numhex
  karet karet
  volspy volspy)
set(SUITE_INSTALLED_PROGRAM_NAMES "")
set(list ${SUITE_INSTALLED_PROGRAMS})
while(list)
  list(POP_FRONT list target name)
  if(TARGET ${target})
    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${name})
    list(APPEND SUITE_INSTALLED_PROGRAM_NAMES ${name})
  endif()
endwhile()

# The library, with the platform and the code-page table it is built on.
# Installed file names carry the suite's name: a bare libplatform.a would
# stand for anything in a shared lib/.
set_target_properties(platform PROPERTIES OUTPUT_NAME tessera-platform EXPORT_NAME platform)
set_target_properties(cp437 PROPERTIES OUTPUT_NAME tessera-cp437 EXPORT_NAME cp437)
install(TARGETS tessera platform cp437 EXPORT TESSERATargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessera)
install(FILES ${CMAKE_SOURCE_DIR}/tessera/TESSERA.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessera)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/include/dos
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessera FILES_MATCHING PATTERN "*.h")

# The window and sound plug-in, beside the helpers.
install(TARGETS hostpc-sdl LIBRARY DESTINATION ${SUITE_HELPERS_DESTINATION})
# libchafa's plug-in for mode 13h in the terminal, beside it.
install(TARGETS hostpc-chafa LIBRARY DESTINATION ${SUITE_HELPERS_DESTINATION})

# The plug-in calls back into the program's platform: a program built
# against the library exports its symbols, as the suite's own do. A
# sanitized build's library needs the sanitizers' run-time at link time.
set(TESSERA_PC_LINK_FLAGS " -rdynamic")
target_link_options(tessera INTERFACE $<INSTALL_INTERFACE:-rdynamic>)
if(SUITE_SANITIZED)
  string(APPEND TESSERA_PC_LINK_FLAGS " -fsanitize=address,undefined")
  target_link_options(tessera INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
endif()

set(TESSERA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TESSERA)
install(EXPORT TESSERATargets NAMESPACE TESSERA:: DESTINATION ${TESSERA_CMAKE_DIR})
include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_SOURCE_DIR}/packaging/TESSERAConfig.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/TESSERAConfig.cmake INSTALL_DESTINATION ${TESSERA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/TESSERAConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/TESSERAConfig.cmake
              ${CMAKE_BINARY_DIR}/packaging/TESSERAConfigVersion.cmake
        DESTINATION ${TESSERA_CMAKE_DIR})

# pkg-config: paths relative to the .pc file's own place, so that a copy
# unpacked anywhere (or installed under another prefix) still points at itself.
file(RELATIVE_PATH TESSERA_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_SOURCE_DIR}/packaging/tessera.pc.in ${CMAKE_BINARY_DIR}/packaging/tessera.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tessera.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The pictures the programs and the demo use.
install(FILES ${SAMPLE_PCX} ${SPRITE_SHEET_PCX} DESTINATION ${CMAKE_INSTALL_DATADIR}/tessera)

# The manuals.
foreach(section 1 3 7)
  file(GLOB pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.${section})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
set(SUITE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tessera-suite)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${SUITE_DOC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${SUITE_DOC_DIR}
        FILES_MATCHING PATTERN "*.md" PATTERN "man" EXCLUDE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${SUITE_DOC_DIR}/examples
        FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tests/consumer/ DESTINATION ${SUITE_DOC_DIR}/examples/consumer)

# The Debian package.
set(CPACK_PACKAGE_NAME tessera-suite)
set(CPACK_PACKAGE_VENDOR "TESSERA suite")
set(CPACK_PACKAGE_CONTACT "TESSERA suite maintainers <tessera@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS utilities VUEPIC, UPDATE, NUMHEX, KARET, VOLSPY and the TESSERA library on a virtual PC")
set(CPACK_PACKAGE_DESCRIPTION "Five DOS command-line utilities (a PCX viewer, a drive-walking ZIP\n updater, a decimal-to-hex converter, a cursor-shape tool and a volume\n reporter) and their routine library TESSERA, running natively over an\n emulation of the PC and DOS services they call, shown in an SDL2 window or\n in the terminal. Includes the static library, its headers, pkg-config and\n CMake files for writing programs against TESSERA.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${SUITE_PACKAGE_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/tessera")
# A plug-in with SDL2 built in (cmake/SdlPlugin.cmake) loads the X libraries
# when it opens a window, and a sound library at the first tone: the
# binaries do not name them, so the package does.
if(SUITE_BUNDLED_SDL)
  set(suite_sdl_depends "libx11-6, libxext6, libxrandr2, libxss1")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpulse0 | libasound2")
else()
  set(suite_sdl_depends "libsdl2-2.0-0")
endif()
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  # The run-time libraries (libpng, libzip, zlib, the C++ runtime, SDL2
  # unless it is built in) from the binaries themselves; the character ROM
  # is compiled in, so no font package is needed at run time.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(SUITE_BUNDLED_SDL)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${suite_sdl_depends}")
  endif()
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${suite_sdl_depends}, libpng16-16, libzip4 | libzip5, zlib1g, libstdc++6, libc6")
endif()
# Building against the installed library needs the headers of what it links.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libpng-dev, pkg-config")
set(CPACK_GENERATOR DEB)
include(CPack)
