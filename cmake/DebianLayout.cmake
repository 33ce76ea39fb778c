# Run by cpack on the staged tree of the Debian package, before it is
# packed: Debian wants the manual page and the changelog compressed (gzip -9n,
# so that the package is the same at every build), and a copyright file in
# its own format, which holds the licence, in place of LICENSE.
set(usr ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/depcheck)

function(compress input output)
  execute_process(COMMAND gzip -9nc ${input} OUTPUT_FILE ${output} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${input}")
  endif()
  file(CHMOD ${output} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

set(manual ${usr}/share/man/man1/depcheck.1)
if(EXISTS ${manual})
  compress(${manual} ${manual}.gz)
  file(REMOVE ${manual})
endif()
compress(${CPACK_DEPCHECK_PACKAGING_DIR}/changelog ${doc}/changelog.gz)
file(REMOVE ${doc}/LICENSE)
file(COPY ${CPACK_DEPCHECK_PACKAGING_DIR}/copyright DESTINATION ${doc}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
