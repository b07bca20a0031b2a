# The command check against a reference that remembers nothing, and the path module's properties.
lumor_fuzz_target(command_road_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/command_road_fuzz.cpp
          ${CMAKE_SOURCE_DIR}/platform/shell/capability.cpp
          ${CMAKE_SOURCE_DIR}/platform/shell/builtin_path.cpp
          ${CMAKE_SOURCE_DIR}/src/app/capability_table.cpp
  LIBS lumor_url lumor_base lumor_config)
