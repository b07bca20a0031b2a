# Page scripts, panel windows and speech.
lumor_unit_test(page_scripts_test SOURCES page_scripts_test.cpp LIBS lumor_page_scripts lumor_config)
target_compile_definitions(page_scripts_test PRIVATE
  LUMOR_BRIDGE_JS="${CMAKE_SOURCE_DIR}/src/main/desktop_bridge.js"
  LUMOR_GUARD_JS="${CMAKE_SOURCE_DIR}/src/main/launcher_guard.js")
