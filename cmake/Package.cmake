# `cpack` packages what `cmake --install` lays out: a Debian package from a
# native build, a .zip from the Windows build.
set(CPACK_PACKAGE_NAME depcheck)
set(CPACK_PACKAGE_VENDOR "the depcheck developers")
set(CPACK_PACKAGE_CONTACT "depcheck developers <depcheck@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check that every file a 3D model needs is present")
# Debian shows the description as it is: lines of at most 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "depcheck reads a 3D model (.vxm), the names of the textures (.mip), .srb\n"
  "files and sub-models it uses, and every sub-model in turn, and writes a\n"
  "report with one line per file: it exists, or it does not. Names are looked\n"
  "up the way Windows looks them up, without regard to case, so asset trees\n"
  "made on Windows can be checked on Linux. Reports come as text, as a tree of\n"
  "models or as JSON, and --fail-on-missing makes the check a gate in front of\n"
  "packaging.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends: computed from the libraries the program links (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Debian's documentation layout is made in the staged tree, so that
  # `cmake --install` keeps the plain one.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianLayout.cmake)
  set(CPACK_DEPCHECK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

  # The changelog's newest entry must be the version being packaged.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
  if(NOT changelog_top MATCHES "^depcheck \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR
      "packaging/changelog starts with '${changelog_top}': add an entry for ${PROJECT_VERSION}")
  endif()
endif()

include(CPack)

# The workflow that makes both packages runs in a native build tree, so the
# Windows .zip is made by a target that runs the Windows workflow in its own
# tree (build/windows-release); both packages land in build/packages.
if(NOT CMAKE_CROSSCOMPILING)
  add_custom_target(depcheck_windows_zip
    COMMAND ${CMAKE_COMMAND} --workflow --preset windows-package
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} USES_TERMINAL VERBATIM)
endif()
