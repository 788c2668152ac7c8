cmake_minimum_required(VERSION 3.20)
# The platform's folders, lowest first: a file may include headers from its
# own folder and from folders below it, never from one above. Run as
#   cmake -DPLATFORM=<source>/platform -P cmake/PlatformLayers.cmake
# A header found under include/ is a declaration programs see (dos/...):
# it belongs to the lowest layer, with text/.
#
#   text, include  the character set; the declarations of the classic calls
#   gen            the build's tool that makes the character ROM
#   host           the host's file primitives: bounded reads that never block,
#                  replacing only a regular file
#   memory         the memory image
#   hardware       the devices: clock, CMOS, timer and speaker, VGA DAC
#   settings       the host's settings (HOSTPC_..., hostpc.conf)
#   bios           the BIOS services and its data area
#   conio          the console: screen and keyboard as the console runtime sees them
#   dos            the DOS: drives, names, files, directories, disk sectors
#   front          the window and the terminal the screen is shown on
#   runtime        the machine that composes all of these, and the calls
#                  programs make by their classic names
#   programs       the stand-ins for the outside programs the suite starts
set(layers text include gen host memory hardware settings bios conio dos front runtime programs)

set(faults "")
foreach(folder ${layers})
  if(folder STREQUAL "include")
    continue()
  endif()
  list(FIND layers ${folder} rank)
  file(GLOB_RECURSE sources RELATIVE ${PLATFORM} ${PLATFORM}/${folder}/*.h ${PLATFORM}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${PLATFORM}/${source} includes REGEX "^#include \"[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(EXISTS ${PLATFORM}/include/${header})
        set(target include)
      elseif(header MATCHES "^([a-z_0-9]+)/")
        set(target ${CMAKE_MATCH_1})
      else()
        continue() # beside the file, or a system header
      endif()
      list(FIND layers ${target} target_rank)
      if(target_rank GREATER rank)
        string(APPEND faults "  ${source} includes ${header} (${target} is above ${folder})\n")
      elseif(target_rank EQUAL -1 AND NOT target STREQUAL folder)
        string(APPEND faults "  ${source} includes ${header} (${target} is no layer)\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Platform includes pointing up:\n${faults}")
endif()
