cmake_minimum_required(VERSION 3.20)
# The platform's folders, lowest first: a file may include headers from its
# own folder and from folders below it, never from one above, and its code
# may call no function and use no object that only a folder above defines.
# Run as
#   cmake -DPLATFORM=<source>/platform [-DOBJECTS=<list file> -DNM=<nm>]
#         -P cmake/PlatformLayers.cmake
# A header found under include/ is a declaration programs see (dos/...):
# it belongs to the lowest layer, with text/.
#
# OBJECTS names a file that lists the object files of the platform's
# targets as the build makes them, one a line, as "<folder> <object>":
# "programs" for the stand-in programs' targets, and "." where the folder
# is the object's place under <target>.dir/, as CMake lays objects out (a
# source the build made, the character ROM, is gen's). Each object's
# references (nm) are looked up among the definitions of every object: one
# whose lowest definer is above the folder of the object that makes it
# climbs at link time.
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

# The one reference that may climb: the far pointers' boot on first access
# (dos/far.h, hostpc::memory::first_access()), by which the machine is
# there before a program's first access to its memory, however that comes.
set(link_exceptions _ZN6hostpc6memory12first_accessEv)

set(climbs "")
if(DEFINED OBJECTS)
  # Symbols are read as the objects name them (mangled: letters, digits,
  # '_', '.' and '$'), which are lists' elements and variables' names as
  # they are; a climb is told demangled where the host can.
  file(STRINGS ${OBJECTS} listed)
  set(count 0)
  set(objects "")
  foreach(line ${listed})
    if(NOT line MATCHES "^([^ ]+) (.+)$")
      continue() # a target without objects
    endif()
    set(folder ${CMAKE_MATCH_1})
    set(object ${CMAKE_MATCH_2})
    if(folder STREQUAL ".")
      if(object MATCHES "/CMakeFiles/[^/]+\\.dir/(\\./)?([a-z_0-9]+)/")
        set(folder ${CMAKE_MATCH_2})
      else()
        set(folder gen) # a source the build made (the character ROM)
      endif()
    endif()
    list(FIND layers ${folder} rank)
    if(rank EQUAL -1)
      string(APPEND climbs "  ${object} is of no layer (${folder})\n")
      continue()
    endif()
    if(NOT EXISTS ${object})
      message(FATAL_ERROR "${object} is not built: build the tree before testing it")
    endif()
    math(EXPR count "${count} + 1")
    set(object_${count} ${object})
    set(rank_${count} ${rank})
    set(refs_${count} "")
    list(APPEND objects ${object})
  endforeach()
  # One nm for them all, one symbol a line: "object: name type [value
  # [size]]"; U, w and v (undefined, and undefined weak) are references,
  # every other type defines.
  execute_process(COMMAND ${NM} -A -g -P ${objects} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} cannot read the objects")
  endif()
  string(REPLACE "\n" ";" symbols "${symbols}")
  set(object "")
  foreach(symbol ${symbols})
    if(NOT symbol MATCHES "^(.+): ([A-Za-z0-9_.$]+) ([A-Za-z])( |$)")
      continue()
    endif()
    set(name ${CMAKE_MATCH_2})
    set(type ${CMAKE_MATCH_3})
    if(NOT CMAKE_MATCH_1 STREQUAL object)
      set(object "${CMAKE_MATCH_1}")
      list(FIND objects "${object}" i)
      math(EXPR i "${i} + 1")
    endif()
    if(type MATCHES "^[Uwv]$")
      list(APPEND refs_${i} ${name})
    elseif(NOT DEFINED lowest_${name} OR rank_${i} LESS lowest_${name})
      set(lowest_${name} ${rank_${i}})
    endif()
  endforeach()
  find_program(CXXFILT NAMES c++filt llvm-cxxfilt)
  set(i 0)
  while(i LESS count)
    math(EXPR i "${i} + 1")
    list(GET layers ${rank_${i}} folder)
    foreach(name ${refs_${i}})
      if(DEFINED lowest_${name} AND lowest_${name} GREATER rank_${i} AND NOT name IN_LIST
                                                                        link_exceptions)
        list(GET layers ${lowest_${name}} above)
        set(told ${name})
        if(CXXFILT)
          execute_process(COMMAND ${CXXFILT} ${name} OUTPUT_VARIABLE told
                          OUTPUT_STRIP_TRAILING_WHITESPACE)
        endif()
        string(REPLACE "/./" "/" object ${object_${i}})
        string(APPEND climbs "  ${object} (${folder}) uses ${told}, defined in ${above}\n")
      endif()
    endforeach()
  endwhile()
endif()

if(faults)
  message(SEND_ERROR "Platform includes pointing up:\n${faults}")
endif()
if(climbs)
  message(SEND_ERROR "Platform references pointing up at link time:\n${climbs}")
endif()
