# CLI11 (Debian: libcli11-dev), header-only. A cross build cannot put the
# host's /usr/include on its include path, so it gets a copy of just these
# headers.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(CLI11 2 REQUIRED)
else()
  find_path(DEPCHECK_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH REQUIRED)
  set(cli11_copy ${PROJECT_BINARY_DIR}/cli11-include)
  file(COPY ${DEPCHECK_CLI11_INCLUDE}/CLI DESTINATION ${cli11_copy})
  add_library(CLI11 INTERFACE)
  target_include_directories(CLI11 SYSTEM INTERFACE ${cli11_copy})
  add_library(CLI11::CLI11 ALIAS CLI11)
endif()
