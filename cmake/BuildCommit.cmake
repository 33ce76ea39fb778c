# The commit the tool was built from, shown by `depcheck --version`. It lives
# in a one-line generated header that a target refreshes at every build but
# rewrites only when the commit changes, so a new commit recompiles one file.
# Outside a git checkout, or without git, the header is empty and the tool
# shows its version alone.
set(DEPCHECK_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(build_commit_header ${DEPCHECK_GENERATED_DIR}/cli/build_commit.h)
set(write_build_commit
  ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DHEADER=${build_commit_header}
  -P ${PROJECT_SOURCE_DIR}/cmake/WriteBuildCommit.cmake)
execute_process(COMMAND ${write_build_commit})
add_custom_target(depcheck_build_commit COMMAND ${write_build_commit}
  BYPRODUCTS ${build_commit_header} VERBATIM)
target_include_directories(depcheck_cli PRIVATE ${DEPCHECK_GENERATED_DIR})
add_dependencies(depcheck_cli depcheck_build_commit)
