# Runs one differential test: the node script writes the reference's answers, the compare program
# checks our library against them. Called by ctest with NODE, SCRIPT, COMPARE, MODE, CASES and
# optionally ARGS (a |-separated list handed to the script after the case file).
if(NOT NODE OR NOT EXISTS "${NODE}")
  message(FATAL_ERROR "node is needed for this test (scripts/setup installs it)")
endif()
string(REPLACE "|" ";" script_args "${ARGS}")
execute_process(COMMAND ${NODE} ${SCRIPT} ${CASES} ${script_args} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the reference script failed (${rc}); the references need `npm ci` in tests/, "
                      "which scripts/setup runs")
endif()
execute_process(COMMAND ${COMPARE} ${MODE} ${CASES} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "our library differs from the reference")
endif()
