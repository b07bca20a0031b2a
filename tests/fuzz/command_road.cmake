# The command check against a reference that remembers nothing, and the path module's properties.
lumor_fuzz_target(command_road_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/command_road_fuzz.cpp
          ${CMAKE_SOURCE_DIR}/src/app/capability_table.cpp
  LIBS lumor_shell_core lumor_config)
