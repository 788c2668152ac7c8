# add_subfolders(<folder>): add every subfolder of <folder> that has its own
# CMakeLists.txt (programs/<name>/, examples/<name>/, ...), found anew when
# one is added.
function(add_subfolders folder)
  file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${folder}/*)
  foreach(dir ${dirs})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
