# lumor_sandboxed_test(NAME <name> COMMAND <program> [args...]
#                      [OPTIONS <sandbox options>...] [TIMEOUT <s>] [LABELS <l>...]
#                      [ENVIRONMENT <VAR=value>...])
# One ctest entry that runs the command inside the end-to-end world of
# tests/e2e/harness/sandbox (private network, test CA, stand-in platform,
# Xvfb, unlocked keyring). A first COMMAND word that names a target runs that
# target's file. Usable from any area: include() this file first.
include_guard(GLOBAL)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Cached: the guard above keeps a second folder from finding it again in its own scope.
set(Python3_EXECUTABLE "${Python3_EXECUTABLE}" CACHE FILEPATH "Python of the end-to-end harness")
set(LUMOR_E2E_SANDBOX ${CMAKE_CURRENT_LIST_DIR}/sandbox CACHE INTERNAL "")
set(LUMOR_E2E_HARNESS_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

function(lumor_sandboxed_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;OPTIONS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_NAME OR NOT T_COMMAND)
    message(FATAL_ERROR "lumor_sandboxed_test needs NAME and COMMAND")
  endif()
  list(GET T_COMMAND 0 first)
  if(TARGET ${first})
    list(REMOVE_AT T_COMMAND 0)
    list(PREPEND T_COMMAND "$<TARGET_FILE:${first}>")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${T_NAME}
           COMMAND ${Python3_EXECUTABLE} ${LUMOR_E2E_SANDBOX} ${T_OPTIONS} -- ${T_COMMAND})
  set(env
    "PYTHONDONTWRITEBYTECODE=1"
    "PYTHONPATH=${LUMOR_E2E_HARNESS_DIR}"
    "LUMOR_BUILD_DIR=${CMAKE_BINARY_DIR}"
    "LUMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "LUMOR_TEST_INSTALLER_KEY=${LUMOR_TEST_INSTALLER_KEY}")
  if(TARGET lumor-corvanta)
    list(APPEND env "LUMOR_BIN=$<TARGET_FILE:lumor-corvanta>")
  endif()
  if(TARGET lumor_e2e_webkit_probe)
    list(APPEND env "LUMOR_E2E_PROBE=$<TARGET_FILE:lumor_e2e_webkit_probe>")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "${env};${T_ENVIRONMENT}")
endfunction()
