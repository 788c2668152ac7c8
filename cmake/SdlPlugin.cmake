# The SDL2 the window plug-in (hostpc-sdl.so) is built with: target
# suite_sdl2.
#
# Where Debian's SDL2 source is at hand (cmake/DebianSource.cmake), SDL2 is
# built here as a static library and linked into the plug-in. Debian's
# shared libSDL2 links some fifty libraries directly -- PulseAudio and its
# codecs, ALSA, Wayland, libdecor, DRM, GBM, D-Bus, systemd -- and loading
# and relocating them was the largest part of the time from a program's
# mode switch to its first frame. This build loads every system library
# when SDL first needs it, as SDL does by default: a window on X loads
# libX11 with libXext, libXrandr and libXss, and nothing for sound.
#
# It leaves out what the plug-in never uses, each of which would cost the
# window's start a library to load, server round trips, or both:
# - D-Bus, and with it IBus and Fcitx (the X input method still gives dead
#   keys and compose sequences) and the desktop's screensaver inhibition
#   (the X screensaver extension still serves);
# - XInput2 and XFixes (raw mouse motion, touch, pointer barriers), Xcursor
#   (colour cursors), Xdbe (message boxes) and XShape (shaped windows);
# - joysticks, haptics, HIDAPI and sensors;
# - the sound servers and APIs besides PulseAudio and ALSA, and SDL's disk
#   writer, which the sound's tests listen to.
# XRandR stays, for the monitors' bounds in full screen. The OpenGL, GLES
# and Vulkan renderers stay too (SDL_RENDER_DRIVER), loaded only when asked
# for.
#
# Two patches (cmake/patches/) take work off the path to the first window:
# sdl2-intern-atoms.patch has SDL's X11 start ask for its 35 atoms in one
# round trip to the server instead of 35, and
# sdl2-input-method-on-demand.patch opens the X input method (which reads
# the locale's Compose table) with the first text input instead of at the
# start. They are applied where they fit the source, and otherwise left out.
#
# Without the source, and in fuzz builds (which never open a window), the
# plug-in links the system's shared libSDL2.
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

suite_debian_source(libsdl2 libsdl2_tarball libsdl2_sha256)
find_package(Threads REQUIRED)

set(SUITE_BUNDLED_SDL OFF)
if(libsdl2_sha256 AND NOT SUITE_FUZZ)
  set(SUITE_BUNDLED_SDL ON)
  set(prefix ${CMAKE_BINARY_DIR}/sdl2-static)
  set(sdl_patches ${CMAKE_CURRENT_LIST_DIR}/patches/sdl2-intern-atoms.patch
                  ${CMAKE_CURRENT_LIST_DIR}/patches/sdl2-input-method-on-demand.patch)
  string(REPLACE ";" "$<SEMICOLON>" sdl_patches "${sdl_patches}")
  ExternalProject_Add(sdl2_static_build
    URL ${libsdl2_tarball}
    URL_HASH SHA256=${libsdl2_sha256}
    PATCH_COMMAND ${CMAKE_COMMAND} "-DPATCHES=${sdl_patches}" -P ${CMAKE_CURRENT_LIST_DIR}/apply-patch.cmake
    PREFIX ${CMAKE_BINARY_DIR}/sdl2-static-build
    INSTALL_DIR ${prefix}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
               -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
               -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=ON -DSDL_TEST=OFF
               -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON -DSDL_CCACHE=OFF
               -DSDL_X11=ON -DSDL_X11_SHARED=ON -DSDL_X11_XRANDR=ON -DSDL_X11_XSCRNSAVER=ON
               -DSDL_X11_XINPUT=OFF -DSDL_X11_XFIXES=OFF -DSDL_X11_XCURSOR=OFF
               -DSDL_X11_XDBE=OFF -DSDL_X11_XSHAPE=OFF
               -DSDL_WAYLAND=ON -DSDL_WAYLAND_SHARED=ON -DSDL_WAYLAND_LIBDECOR_SHARED=ON
               -DSDL_KMSDRM=ON -DSDL_KMSDRM_SHARED=ON
               -DSDL_DBUS=OFF -DSDL_IBUS=OFF
               -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF
               -DSDL_PULSEAUDIO=ON -DSDL_PULSEAUDIO_SHARED=ON -DSDL_ALSA=ON -DSDL_ALSA_SHARED=ON
               -DSDL_LIBSAMPLERATE=ON -DSDL_LIBSAMPLERATE_SHARED=ON
               -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF -DSDL_ESD=OFF -DSDL_ARTS=OFF -DSDL_NAS=OFF
               -DSDL_SNDIO=OFF -DSDL_OSS=OFF -DSDL_DISKAUDIO=ON -DSDL_RPI=OFF -DSDL_VIVANTE=OFF
               -Wno-dev
    BUILD_BYPRODUCTS ${prefix}/lib/libSDL2.a
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON)
  file(MAKE_DIRECTORY ${prefix}/include/SDL2)
  add_library(suite_sdl2 STATIC IMPORTED GLOBAL)
  set_target_properties(suite_sdl2 PROPERTIES
    IMPORTED_LOCATION ${prefix}/lib/libSDL2.a
    INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include/SDL2
    # Kept inside the plug-in: none of SDL's own symbols is exported.
    INTERFACE_LINK_OPTIONS "-Wl,--exclude-libs,libSDL2.a"
    INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS};m;Threads::Threads")
  add_dependencies(suite_sdl2 sdl2_static_build)
else()
  add_library(suite_sdl2 INTERFACE IMPORTED GLOBAL)
  set_target_properties(suite_sdl2 PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::SDL2)
endif()
