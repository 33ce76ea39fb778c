# `cmake --install` lays the tool out as command-line tools are installed:
# the program, its manual page, its bash completion and its documentation,
# under any prefix and DESTDIR. The Windows build installs one folder, the
# layout of its .zip: the program, a README for Windows users as text, the
# licence, and the reference pages under docs.
include(GNUInstallDirs)

# The reference pages, linked from README.md as docs/NAME.md: installed in a
# folder docs beside it, so that the links hold in the installed copy too.
set(depcheck_doc_pages
    docs/options.md docs/reports.md docs/json.md docs/audit.md docs/pack.md docs/hints.md
    docs/baselines.md docs/ci.md docs/careful.md docs/windows.md docs/performance.md)

if(WIN32)
  install(TARGETS depcheck RUNTIME DESTINATION .)
  # Windows users read text files with CRLF line ends. Their README says how
  # to run the .exe; the developer's README.md, which starts with building
  # on Linux, is not theirs.
  set(readme_txt ${PROJECT_BINARY_DIR}/README.txt)
  set(license_txt ${PROJECT_BINARY_DIR}/LICENSE.txt)
  set(crlf_outputs ${readme_txt} ${license_txt})
  set(crlf_commands
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
              -DOUTPUT=${readme_txt} -P ${PROJECT_SOURCE_DIR}/cmake/WriteCrlfText.cmake
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${license_txt}
              -P ${PROJECT_SOURCE_DIR}/cmake/WriteCrlfText.cmake)
  foreach(page IN LISTS depcheck_doc_pages)
    set(page_crlf ${PROJECT_BINARY_DIR}/${page})
    list(APPEND crlf_outputs ${page_crlf})
    list(APPEND crlf_commands
         COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${page} -DOUTPUT=${page_crlf}
                 -P ${PROJECT_SOURCE_DIR}/cmake/WriteCrlfText.cmake)
  endforeach()
  add_custom_command(
    OUTPUT ${crlf_outputs} ${crlf_commands}
    DEPENDS packaging/README-windows.txt LICENSE ${depcheck_doc_pages} cmake/WriteCrlfText.cmake
    VERBATIM)
  add_custom_target(depcheck_windows_docs ALL DEPENDS ${crlf_outputs})
  install(FILES ${readme_txt} ${license_txt} DESTINATION .)
  list(REMOVE_ITEM crlf_outputs ${readme_txt} ${license_txt})
  install(FILES ${crlf_outputs} docs/html-report.png DESTINATION docs)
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
install(FILES ${depcheck_doc_pages} docs/html-report.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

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
