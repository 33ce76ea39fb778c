# cmake -DTOOL=... -DHELP2MAN=... -DINCLUDE=... -DOUTPUT=... -P WriteManual.cmake
# Writes the manual page from the tool's own --help and --version, so that it
# says what the built program does. Only the first line of --version (the
# name and version) goes in: the commit the build came from is no part of
# the manual.
execute_process(COMMAND ${TOOL} --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --version failed")
endif()
string(REGEX REPLACE "\n.*" "" version "${version}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --version-string=${version} --include=${INCLUDE}
          --output=${OUTPUT} ${TOOL}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${TOOL}")
endif()
