# The window shell: pure bridge rules, local content, the answer-once channel; and the small test
# host program the bridge stories drive (a shell with test commands of its own).
lumor_unit_test(shell_bridge_rules_test SOURCES shell_bridge_rules_test.cpp LIBS lumor_shell_core LABELS shell)
lumor_unit_test(shell_local_content_test SOURCES shell_local_content_test.cpp LIBS lumor_shell_core lumor_dist_stub LABELS shell)
lumor_unit_test(shell_body_descriptor_test SOURCES shell_body_descriptor_test.cpp LIBS lumor_shell LABELS shell)
lumor_unit_test(shell_responder_test SOURCES shell_responder_test.cpp LIBS lumor_shell_core LABELS shell)

add_executable(lumor_shell_host ${CMAKE_SOURCE_DIR}/tests/e2e/shell_host/shell_host.cpp)
target_link_libraries(lumor_shell_host PRIVATE lumor_shell lumor_url lumor_runtime lumor_dist_stub)
set_target_properties(lumor_shell_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} OUTPUT_NAME lumor-shell-host)
add_dependencies(lumor_shell_host lumor-corvanta-web-test)
