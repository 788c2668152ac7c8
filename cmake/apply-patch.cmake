# cmake -DPATCH=<file> -P apply-patch.cmake, in a source tree: applies the
# patch where it fits the source, and otherwise says so and leaves the
# source as it is (a library's other version builds unpatched).
find_program(PATCH_PROGRAM patch REQUIRED)
execute_process(COMMAND ${PATCH_PROGRAM} -p1 --dry-run --batch --silent -i ${PATCH}
                RESULT_VARIABLE fits OUTPUT_QUIET ERROR_QUIET)
if(fits EQUAL 0)
  execute_process(COMMAND ${PATCH_PROGRAM} -p1 --batch --silent -i ${PATCH} COMMAND_ERROR_IS_FATAL ANY)
else()
  message(STATUS "${PATCH} does not fit this source: left out")
endif()
