# Runs morvel on PROG, with INPUT on standard input when that file exists,
# and checks the exit status (0) and that standard output equals EXPECTED.
set(input /dev/null)
if(EXISTS "${INPUT}")
  set(input "${INPUT}")
endif()
execute_process(COMMAND "${MORVEL}" "${PROG}" INPUT_FILE "${input}"
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
file(READ "${EXPECTED}" expected)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}, output:\n${out}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs.\n--- expected\n${expected}\n--- got\n${out}")
endif()
