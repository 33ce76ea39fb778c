# `cmake --install` lays the tool out as command-line tools are installed:
# the program, its manual page, its bash completion and its documentation,
# under any prefix and DESTDIR. The Windows build installs one flat folder,
# the layout of its .zip: the program, the README as text and the licence.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS depcheck RUNTIME DESTINATION .)
  # Windows users read text files with CRLF line ends.
  set(readme_txt ${PROJECT_BINARY_DIR}/README.txt)
  set(license_txt ${PROJECT_BINARY_DIR}/LICENSE.txt)
  add_custom_command(
    OUTPUT ${readme_txt} ${license_txt}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/README.md -DOUTPUT=${readme_txt}
            -P ${PROJECT_SOURCE_DIR}/cmake/WriteCrlfText.cmake
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${license_txt}
            -P ${PROJECT_SOURCE_DIR}/cmake/WriteCrlfText.cmake
    DEPENDS README.md LICENSE cmake/WriteCrlfText.cmake VERBATIM)
  add_custom_target(depcheck_windows_docs ALL DEPENDS ${readme_txt} ${license_txt})
  install(FILES ${readme_txt} ${license_txt} DESTINATION .)
  return()
endif()

install(TARGETS depcheck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page is made from the built program's --help and --version, so
# it cannot say something the program does not; packaging/depcheck.h2m adds
# what --help has no room for.
find_program(DEPCHECK_HELP2MAN help2man)
if(DEPCHECK_HELP2MAN)
  set(manual ${PROJECT_BINARY_DIR}/depcheck.1)
  add_custom_command(
    OUTPUT ${manual}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:depcheck> -DHELP2MAN=${DEPCHECK_HELP2MAN}
            -DINCLUDE=${PROJECT_SOURCE_DIR}/packaging/depcheck.h2m -DOUTPUT=${manual}
            -P ${PROJECT_SOURCE_DIR}/cmake/WriteManual.cmake
    DEPENDS depcheck packaging/depcheck.h2m cmake/WriteManual.cmake
    COMMENT "Writing the manual page depcheck.1" VERBATIM)
  add_custom_target(depcheck_manual ALL DEPENDS ${manual})
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found (Debian: help2man): the manual page is not built")
endif()

install(FILES packaging/depcheck.bash-completion RENAME depcheck
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(DEPCHECK_BUILD_TESTS)
  enable_testing()
  set(packaging ${PROJECT_SOURCE_DIR}/packaging)
  find_program(DEPCHECK_BASH bash)
  find_program(DEPCHECK_MAN man)
  if(DEPCHECK_BASH)
    add_test(NAME packaging.completion
             COMMAND ${DEPCHECK_BASH} ${packaging}/completion_test.sh $<TARGET_FILE:depcheck>
                     ${packaging}/depcheck.bash-completion)
    if(DEPCHECK_HELP2MAN)
      set(with_manual ON)
    else()
      set(with_manual OFF)
    endif()
    add_test(NAME packaging.install
             COMMAND ${DEPCHECK_BASH} ${packaging}/install_test.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${with_manual})
  endif()
  if(DEPCHECK_BASH AND DEPCHECK_MAN AND DEPCHECK_HELP2MAN)
    add_test(NAME packaging.manual
             COMMAND ${DEPCHECK_BASH} ${packaging}/manual_test.sh $<TARGET_FILE:depcheck> ${manual})
  endif()
endif()
