# cmake "-DPATCHES=<file>;<file>..." -P apply-patch.cmake, in a source tree:
# applies each patch in turn where it fits the source, and otherwise says so
# and leaves the source as it is (a library's other version builds without
# it; a patch that depends on one left out is left out as well).
find_program(PATCH_PROGRAM patch REQUIRED)
foreach(patch_file ${PATCHES})
  execute_process(COMMAND ${PATCH_PROGRAM} -p1 --dry-run --batch --silent -i ${patch_file}
                  RESULT_VARIABLE fits OUTPUT_QUIET ERROR_QUIET)
  if(NOT fits EQUAL 0)
    message(STATUS "${patch_file} does not fit this source: left out, with those after it")
    break()
  endif()
  execute_process(COMMAND ${PATCH_PROGRAM} -p1 --batch --silent -i ${patch_file}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
