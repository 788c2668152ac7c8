# The suite's helper programs (hostcmd, pkzip) are started once for every
# archive UPDATE touches, so their start-up is most of an update's time. In
# a release build they are linked statically: no shared libraries to load
# and relocate, and a libzip of their own without encryption, whose shared
# Debian build pulls in all of libcrypto. They never show a window; the
# front ends' plug-in loader is left out of them (front/static/).
#
# Most of a helper's start is the kernel mapping its code, 64 KiB at a page
# fault: code run at every start that lies scattered over the whole binary
# costs a fault for nearly every 64 KiB of it. Where lld is at hand, the
# helpers are linked with the functions a run calls laid out together, in
# the order cmake/helper-order.txt lists them (scripts/helper-order.sh
# writes it by sampling many runs with perf), and unused sections dropped.
# A name the file lists that a build does not have is passed over, so an
# older list only lays out less.
#
# libzip's source comes from Debian's source package (cmake/DebianSource.cmake).
# Without it (or its .dsc), or in sanitizer builds (the sanitizers need
# shared linking), the helpers link as the other programs do.
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

suite_debian_source(libzip libzip_tarball libzip_sha256)
find_library(SUITE_LIBZ_STATIC NAMES libz.a)
find_library(SUITE_LIBBZ2_STATIC NAMES libbz2.a)
find_library(SUITE_LIBPNG_STATIC NAMES libpng16.a)

set(SUITE_STATIC_HELPERS OFF)
if(libzip_sha256 AND SUITE_LIBZ_STATIC AND SUITE_LIBBZ2_STATIC AND SUITE_LIBPNG_STATIC
   AND NOT SUITE_SANITIZED)
  set(SUITE_STATIC_HELPERS ON)
  set(prefix ${CMAKE_BINARY_DIR}/libzip-static)
  ExternalProject_Add(libzip_static_build
    URL ${libzip_tarball}
    URL_HASH SHA256=${libzip_sha256}
    PREFIX ${CMAKE_BINARY_DIR}/libzip-static-build
    INSTALL_DIR ${prefix}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
               -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
               -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
               -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF
               -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=ON
               -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF
               -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -Wno-dev
               -DCMAKE_C_FLAGS=-ffunction-sections
    BUILD_BYPRODUCTS ${prefix}/lib/libzip.a
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON)
  file(MAKE_DIRECTORY ${prefix}/include)
  add_library(suite_libzip_static STATIC IMPORTED GLOBAL)
  set_target_properties(suite_libzip_static PROPERTIES
    IMPORTED_LOCATION ${prefix}/lib/libzip.a
    INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include
    INTERFACE_LINK_LIBRARIES "${SUITE_LIBBZ2_STATIC};${SUITE_LIBZ_STATIC}")
  add_dependencies(suite_libzip_static libzip_static_build)
else()
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
endif()

find_program(SUITE_LLD NAMES ld.lld)
set(SUITE_HELPER_ORDER ${CMAKE_SOURCE_DIR}/cmake/helper-order.txt)
if(SUITE_STATIC_HELPERS AND SUITE_LLD)
  # Each function in a section of its own, so that the link can place it.
  add_compile_options(-ffunction-sections)
endif()

# suite_helper(target): a helper program, static where the build allows.
function(suite_helper target)
  target_link_libraries(${target} PRIVATE platform_internals)
  if(SUITE_STATIC_HELPERS)
    # Linked before the platform library, so the plug-in loader is not.
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/front/static/no_plugin.cpp)
    target_link_options(${target} PRIVATE -static)
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS OFF SUITE_STATIC_LINK ON)
    if(SUITE_LLD)
      target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--gc-sections
                          -Wl,--symbol-ordering-file=${SUITE_HELPER_ORDER}
                          -Wl,--no-warn-symbol-ordering)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SUITE_HELPER_ORDER})
    endif()
  endif()
endfunction()

# The libzip a helper links, and the zlib under it, which the archiver
# also calls itself for small files (the static libzip brings libz.a).
find_package(ZLIB REQUIRED)
function(suite_helper_libzip target)
  if(SUITE_STATIC_HELPERS)
    target_link_libraries(${target} PRIVATE suite_libzip_static)
  else()
    target_link_libraries(${target} PRIVATE PkgConfig::LIBZIP ZLIB::ZLIB)
  endif()
endfunction()
