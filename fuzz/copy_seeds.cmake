# cmake -DSEEDS=dir -DSAMPLE=file -DCORPUS=dir -P copy_seeds.cmake
file(MAKE_DIRECTORY ${SEEDS})
file(COPY ${SAMPLE} DESTINATION ${SEEDS})
if(IS_DIRECTORY ${CORPUS})
  file(GLOB corpus_files ${CORPUS}/*.pcx)
  file(COPY ${corpus_files} DESTINATION ${SEEDS})
endif()
