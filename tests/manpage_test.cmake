# Renders PAGE with every groff warning turned on; any warning fails.
execute_process(COMMAND groff -man -Tutf8 -ww "${PAGE}" OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff: status ${status}\n${warnings}")
endif()
