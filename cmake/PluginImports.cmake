# cmake -DPLUGIN=<hostpc-sdl.so> -DNM=<nm> -DOUT=<file> -P PluginImports.cmake
#
# Writes the linker's dynamic list of what the window plug-in takes from
# the program that loads it: its undefined symbols that no shared library
# provides (those of the C and C++ runtimes carry a version, SDL's are
# SDL_*). A program exports these alone (platform/CMakeLists.txt).
execute_process(COMMAND ${NM} -D --undefined-only ${PLUGIN} OUTPUT_VARIABLE out COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${out}")
set(text "{\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *U ([^@ ]+)$")
    set(symbol ${CMAKE_MATCH_1})
    if(NOT symbol MATCHES "^SDL_")
      string(APPEND text "  ${symbol};\n")
    endif()
  endif()
endforeach()
string(APPEND text "};\n")
file(WRITE ${OUT}.new "${text}")
# Unchanged, the file keeps its time: the programs are not linked again.
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
