# Page scripts, panel windows and speech.
lumor_unit_test(page_scripts_test SOURCES page_scripts_test.cpp LIBS lumor_page_scripts lumor_config LABELS page_scripts)
target_compile_definitions(page_scripts_test PRIVATE
  LUMOR_BRIDGE_JS="${CMAKE_SOURCE_DIR}/src/window/desktop_bridge.js"
  LUMOR_GUARD_JS="${CMAKE_SOURCE_DIR}/src/window/launcher_guard.js")
lumor_unit_test(panel_windows_test SOURCES panel_windows_test.cpp LIBS lumor_app LABELS panel)
lumor_unit_test(speech_test SOURCES speech_test.cpp LIBS lumor_app LABELS speech)
target_compile_definitions(speech_test PRIVATE
  LUMOR_SPD_SAY_STAND_IN="${CMAKE_SOURCE_DIR}/tests/e2e/speech/standin_spd_say.py")
