# Installing the suite: `cmake --install build --prefix P [--strip]`, and
# its two Debian packages (`cpack -G DEB` in the build tree): tessera-suite,
# what a user runs, and libtessera-dev, what a program of one's own is
# built with. LIB is the multiarch library directory (lib/<triplet>).
#
#   P/bin/                      the programs, under the names below  (runtime)
#   P/libexec/tessera/          hostcmd, pkzip and the window plug-in: found
#                               from the installed programs' own place, at the
#                               end of the DOS PATH, so a user's own pkzip wins
#   P/share/tessera/            the sample picture and the demo's sprite sheet
#   P/share/man/man{1,5,7}/     the programs' manuals, hostpc.conf(5) and hostpc(7), gzipped
#   P/share/doc/tessera-suite/  README, the documentation, copyright, changelog
#   P/LIB/                      libtessera.a and the platform under it (dev)
#   P/include/tessera/          TESSERA.h and the DOS runtime headers dos/*.h
#   P/include/tessera/overlay/  the DOS overlay's DOS-named headers
#   P/LIB/pkgconfig/tessera.pc  pkg-config (tessera-dos.pc: the overlay)
#   P/LIB/cmake/TESSERA/        find_package(TESSERA): TESSERA::tessera,
#                               TESSERA::tessera-dos
#   P/share/man/man3/           tessera(3), gzipped
#   P/share/doc/libtessera-dev/ the examples, copyright, changelog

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
    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${name}
            COMPONENT runtime)
    # Installed by a copy under its own name, which --strip (and the
    # packages) do not strip by themselves.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()" COMPONENT runtime)
    list(APPEND SUITE_INSTALLED_PROGRAM_NAMES ${name})
  endif()
endwhile()

# The library, with the platform and the code-page table it is built on.
# Installed file names carry the suite's name: a bare libplatform.a would
# stand for anything in a shared lib/.
set_target_properties(platform PROPERTIES OUTPUT_NAME tessera-platform EXPORT_NAME platform)
set_target_properties(cp437 PROPERTIES OUTPUT_NAME tessera-cp437 EXPORT_NAME cp437)
install(TARGETS tessera tessera-dos platform cp437 EXPORT TESSERATargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessera)
install(FILES ${CMAKE_SOURCE_DIR}/tessera/TESSERA.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessera
        COMPONENT dev)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/include/dos
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessera COMPONENT dev FILES_MATCHING PATTERN "*.h")

install(DIRECTORY ${CMAKE_SOURCE_DIR}/overlay/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessera/overlay
        COMPONENT dev FILES_MATCHING PATTERN "*.h" PATTERN "*.H")

# The window and sound plug-in, beside the helpers.
install(TARGETS hostpc-sdl LIBRARY DESTINATION ${SUITE_HELPERS_DESTINATION} COMPONENT runtime)
# libchafa's plug-in for mode 13h in the terminal, beside it.
install(TARGETS hostpc-chafa LIBRARY DESTINATION ${SUITE_HELPERS_DESTINATION} COMPONENT runtime)

# A sanitized build's library needs the sanitizers' run-time at link time.
set(TESSERA_PC_LINK_FLAGS "")
if(SUITE_SANITIZED)
  string(APPEND TESSERA_PC_LINK_FLAGS " -fsanitize=address,undefined")
  target_link_options(tessera INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
endif()

set(TESSERA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TESSERA)
install(EXPORT TESSERATargets NAMESPACE TESSERA:: DESTINATION ${TESSERA_CMAKE_DIR} COMPONENT dev)
include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_SOURCE_DIR}/packaging/TESSERAConfig.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/TESSERAConfig.cmake INSTALL_DESTINATION ${TESSERA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/TESSERAConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/TESSERAConfig.cmake
              ${CMAKE_BINARY_DIR}/packaging/TESSERAConfigVersion.cmake
        DESTINATION ${TESSERA_CMAKE_DIR} COMPONENT dev)

# pkg-config: paths relative to the .pc file's own place, so that a copy
# unpacked anywhere (or installed under another prefix) still points at itself.
file(RELATIVE_PATH TESSERA_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_SOURCE_DIR}/packaging/tessera.pc.in ${CMAKE_BINARY_DIR}/packaging/tessera.pc @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/tessera-dos.pc.in ${CMAKE_BINARY_DIR}/packaging/tessera-dos.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tessera.pc ${CMAKE_BINARY_DIR}/packaging/tessera-dos.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
# The same two for the build tree (pkg-config takes NAME-uninstalled.pc
# before NAME.pc from a folder of PKG_CONFIG_PATH): the headers of the
# source tree, the libraries of the build.
configure_file(${CMAKE_SOURCE_DIR}/packaging/tessera-uninstalled.pc.in
               ${CMAKE_BINARY_DIR}/packaging/uninstalled/tessera-uninstalled.pc @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/tessera-dos-uninstalled.pc.in
               ${CMAKE_BINARY_DIR}/packaging/uninstalled/tessera-dos-uninstalled.pc @ONLY)

# The pictures the programs and the demo use.
install(FILES ${SAMPLE_PCX} ${SPRITE_SHEET_PCX} DESTINATION ${CMAKE_INSTALL_DATADIR}/tessera
        COMPONENT runtime)

# The manuals, compressed (gzip -n: no name or time stamp in the file, so a
# rebuild gives the same bytes); section 3 belongs to the library.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(manuals "")
foreach(section 1 3 5 7)
  set(component runtime)
  if(section EQUAL 3)
    set(component dev)
  endif()
  file(GLOB pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.${section})
  foreach(page ${pages})
    get_filename_component(name ${page} NAME)
    set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${GZIP_PROGRAM} -9nc ${page} > ${gz}
      DEPENDS ${page} VERBATIM)
    list(APPEND manuals ${gz})
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  endforeach()
endforeach()

# Each package's copyright file and changelog (gzipped, as Debian keeps it).
# The maintainer: the one Debian's tools take (DEBFULLNAME and DEBEMAIL),
# else the suite's maintainers as its history names them.
if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(maintainer "TESSERA suite maintainers <maintainers@users.noreply.c-seed-88286ddf.example>")
endif()
set(SUITE_MAINTAINER "${maintainer}" CACHE STRING "The packages' maintainer, as \"Name <address>\"")
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(manuals ALL DEPENDS ${manuals} ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

set(SUITE_RUNTIME_PACKAGE tessera-suite)
set(SUITE_DEV_PACKAGE libtessera-dev)
foreach(component runtime dev)
  if(component STREQUAL runtime)
    set(doc ${CMAKE_INSTALL_DATADIR}/doc/${SUITE_RUNTIME_PACKAGE})
  else()
    set(doc ${CMAKE_INSTALL_DATADIR}/doc/${SUITE_DEV_PACKAGE})
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${doc} COMPONENT ${component})
endforeach()
set(SUITE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${SUITE_RUNTIME_PACKAGE})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${SUITE_DOC_DIR} COMPONENT runtime)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${SUITE_DOC_DIR} COMPONENT runtime
        FILES_MATCHING PATTERN "*.md" PATTERN "man" EXCLUDE PATTERN "guide.md" EXCLUDE)
# The guide with the pictures the build took for it (docs/CMakeLists.txt).
install(FILES ${CMAKE_BINARY_DIR}/docs/installed/guide.md DESTINATION ${SUITE_DOC_DIR} COMPONENT runtime)
install(DIRECTORY ${CMAKE_BINARY_DIR}/docs/pictures/ DESTINATION ${SUITE_DOC_DIR}/pictures COMPONENT runtime
        FILES_MATCHING PATTERN "*.png")
set(SUITE_DEV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${SUITE_DEV_PACKAGE})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${SUITE_DEV_DOC_DIR}/examples COMPONENT dev
        FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tests/consumer/ DESTINATION ${SUITE_DEV_DOC_DIR}/examples/consumer
        COMPONENT dev)

# The Debian packages: one per component, binaries stripped, the run-time
# package's dependencies from dpkg-shlibdeps on its binaries (libSDL2,
# libzip, libdeflate, libpng, zlib, the C runtime; the character ROM is compiled in,
# so no font package is needed at run time), and ncurses' libtinfo, which
# the terminal loads when it first asks for its colours (no binary names
# it, so dpkg-shlibdeps cannot find it). The library package needs the
# run-time one at run time (the helpers and the window plug-in), and
# libpng's and liburing's libraries at link time (the suite's own programs
# have liburing linked in from its archive).
set(CPACK_PACKAGE_NAME ${SUITE_RUNTIME_PACKAGE})
set(CPACK_PACKAGE_VENDOR "TESSERA suite")
set(CPACK_PACKAGE_CONTACT "${SUITE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${SUITE_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${SUITE_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libtinfo6")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "DOS utilities VUEPIC, UPDATE, NUMHEX, KARET and VOLSPY
Five DOS command-line utilities (a PCX viewer, a drive-walking ZIP updater,
a decimal-to-hex converter, a cursor-shape tool and a volume reporter),
running natively over an emulation of the PC and DOS services they call,
shown in an SDL2 window or in the terminal. UPDATE is installed as
tessera-update.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${SUITE_DEV_PACKAGE})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${SUITE_RUNTIME_PACKAGE} (= ${PROJECT_VERSION}), libpng-dev, liburing-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "pkg-config")
set(CPACK_COMPONENT_DEV_DESCRIPTION "TESSERA library for DOS-style programs on a virtual PC
The TESSERA routine library (mode 13h graphics, fades, sprites, ROM-font
text, text-mode effects, keyboard, speaker, CMOS clock, files and
settings) and the virtual PC and DOS it runs on, as static libraries with
their headers, a pkg-config file, a CMake package and the tessera(3)
manual, for writing programs of one's own against it.")
include(CPack)
