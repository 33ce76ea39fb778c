# nlohmann-json (Debian: nlohmann-json3-dev), header-only. A cross build
# cannot put the host's /usr/include on its include path, so it gets a copy
# of just these headers.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3 REQUIRED)
else()
  find_path(DEPCHECK_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH REQUIRED)
  set(json_copy ${PROJECT_BINARY_DIR}/json-include)
  file(COPY ${DEPCHECK_JSON_INCLUDE}/nlohmann DESTINATION ${json_copy})
  add_library(nlohmann_json INTERFACE)
  target_include_directories(nlohmann_json SYSTEM INTERFACE ${json_copy})
  add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
endif()
