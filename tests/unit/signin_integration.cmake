# Sign-in integration: the switch, the failure words and the fixed log lines. The pieces are
# compiled in directly, so the test runs without the window shell.
lumor_unit_test(signin_integration_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/signin_integration_test.cpp
          ${CMAKE_SOURCE_DIR}/src/signin/shared_signin.cpp
          ${CMAKE_SOURCE_DIR}/src/signin/signin_log.cpp
  LIBS lumor_signin
  LABELS signin_integration)
