# Makes sure the Wine prefix exists before the tests are listed: the first
# start of Wine in a new prefix builds it, which takes far longer than a test
# may. `wineserver -w` waits until that work is done.
find_program(DEPCHECK_WINEBOOT NAMES wineboot wineboot-stable)
find_program(DEPCHECK_WINESERVER NAMES wineserver wineserver-stable
             PATHS /usr/lib/wine /usr/lib/i386-linux-gnu/wine /usr/lib/x86_64-linux-gnu/wine)
if(DEPCHECK_WINEBOOT)
  message(STATUS "Preparing the Wine prefix")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=-all ${DEPCHECK_WINEBOOT} --init
                  RESULT_VARIABLE wineboot_status OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
  if(DEPCHECK_WINESERVER)
    execute_process(COMMAND ${DEPCHECK_WINESERVER} -w TIMEOUT 600)
  endif()
  if(NOT wineboot_status EQUAL 0)
    message(WARNING "wineboot --init failed (${wineboot_status}); the first test run may be slow")
  endif()
endif()
