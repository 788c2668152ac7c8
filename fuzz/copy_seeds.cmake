# cmake -DSEEDS=dir [-DFROM=dir] [-DFILES=a;b] [-DCORPUS=dir -DPATTERN=glob [-DHEAD=bytes]]
#       -P copy_seeds.cmake
# Copies seed files into a target's seed directory: every file of FROM, the
# FILES, and the files of CORPUS matching PATTERN (only their first HEAD
# bytes when given) where that directory is present.
file(MAKE_DIRECTORY ${SEEDS})
if(FROM AND IS_DIRECTORY ${FROM})
  file(GLOB from_files ${FROM}/*)
  file(COPY ${from_files} DESTINATION ${SEEDS})
endif()
if(FILES)
  file(COPY ${FILES} DESTINATION ${SEEDS})
endif()
if(CORPUS AND IS_DIRECTORY ${CORPUS})
  file(GLOB corpus_files ${CORPUS}/${PATTERN})
  foreach(f ${corpus_files})
    get_filename_component(n ${f} NAME)
    if(HEAD)
      execute_process(COMMAND head -c ${HEAD} ${f} OUTPUT_FILE ${SEEDS}/${n})
    else()
      file(COPY ${f} DESTINATION ${SEEDS})
    endif()
  endforeach()
endif()
