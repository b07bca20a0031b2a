# Tests that need the private world: a real Secret Service and the stand-in platform over HTTPS.
include(${CMAKE_SOURCE_DIR}/tests/e2e/harness/sandboxed_test.cmake)

pkg_check_modules(LUMOR_TEST_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Sign-out everywhere is compiled in directly, as in the integration test, to run against the store.
add_executable(signin_keyring_it ${CMAKE_CURRENT_SOURCE_DIR}/signin_keyring_it.cpp
  ${CMAKE_SOURCE_DIR}/src/signin/shared_signin.cpp ${CMAKE_SOURCE_DIR}/src/signin/signin_log.cpp)
target_link_libraries(signin_keyring_it PRIVATE lumor_signin PkgConfig::LUMOR_TEST_LIBSECRET
  GTest::gtest GTest::gtest_main)
# One world per keyring mode, each running the tests of its mode; the test that locks the
# collection gets a world of its own.
set(LUMOR_KEYRING_TESTS_unlocked "Keyring.*:KeyringSignOut.*")
set(LUMOR_KEYRING_TESTS_locked "KeyringLockedEmpty.*")
set(LUMOR_KEYRING_TESTS_nocollection "KeyringNoCollection.*")
set(LUMOR_KEYRING_TESTS_none "KeyringUnreachable.*:KeyringSilent.*")
set(LUMOR_KEYRING_TESTS_nobus "KeyringUnreachable.*")
foreach(mode unlocked locked nocollection none nobus)
  lumor_sandboxed_test(NAME signin.keyring_${mode}
    COMMAND signin_keyring_it --gtest_brief=1 --gtest_filter=${LUMOR_KEYRING_TESTS_${mode}}
    OPTIONS --no-x --no-server --keyring ${mode}
    TIMEOUT 120 LABELS signin sandboxed)
endforeach()
lumor_sandboxed_test(NAME signin.keyring_locking
  COMMAND signin_keyring_it --gtest_brief=1 --gtest_filter=KeyringLocking.*
  OPTIONS --no-x --no-server --keyring unlocked
  TIMEOUT 120 LABELS signin sandboxed)
add_executable(signin_http_it ${CMAKE_CURRENT_SOURCE_DIR}/signin_http_it.cpp)
target_link_libraries(signin_http_it PRIVATE lumor_signin GTest::gtest GTest::gtest_main)
lumor_sandboxed_test(NAME signin.http
  COMMAND signin_http_it --gtest_brief=1
  OPTIONS --no-x --no-keyring
  TIMEOUT 240 LABELS signin sandboxed)
