# The bridge's parsing of what pages send (command paths, raw-bytes strings) and the local
# content decoder, against plain reference forms.
lumor_fuzz_target(shell_bridge_input_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_bridge_input_fuzz.cpp
  LIBS lumor_shell_core)
