# The scripts' build trees: the demo's and an install's tree never trusts the tests' installer key.
add_test(NAME scripts.user_tree
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/user_tree_check.sh
                 ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/user_tree_check)
set_tests_properties(scripts.user_tree PROPERTIES LABELS "unit;scripts" TIMEOUT 300)
