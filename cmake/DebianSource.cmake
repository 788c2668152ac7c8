# Libraries the suite builds itself come from Debian's source packages,
# which scripts/install-deps.sh fetches into .deps/ (apt checks them against
# the signed Sources index).
#
# suite_debian_source(<package> <tarball-var> <sha256-var>): the package's
# upstream tarball in .deps/ and its SHA-256 as the package's .dsc gives it,
# for the build to check the tarball against; both empty when either file
# is missing.
function(suite_debian_source package tarball_var sha256_var)
  file(GLOB tarballs ${CMAKE_SOURCE_DIR}/.deps/${package}_*.orig.tar.*)
  file(GLOB dscs ${CMAKE_SOURCE_DIR}/.deps/${package}_*.dsc)
  set(tarball "")
  set(sha256 "")
  if(tarballs AND dscs)
    list(GET tarballs 0 tarball)
    list(GET dscs 0 dsc)
    get_filename_component(tarball_name ${tarball} NAME)
    string(REPLACE "+" "\\+" tarball_pattern "${tarball_name}")
    file(STRINGS ${dsc} dsc_lines REGEX "^ [0-9a-f]+ [0-9]+ ${tarball_pattern}$")
    foreach(line ${dsc_lines})
      if(line MATCHES "^ ([0-9a-f]+) ")
        string(LENGTH "${CMAKE_MATCH_1}" digits)
        if(digits EQUAL 64) # the Checksums-Sha256 line, not Files' MD5
          set(sha256 ${CMAKE_MATCH_1})
        endif()
      endif()
    endforeach()
  endif()
  if(NOT sha256)
    set(tarball "")
  endif()
  set(${tarball_var} "${tarball}" PARENT_SCOPE)
  set(${sha256_var} "${sha256}" PARENT_SCOPE)
endfunction()
