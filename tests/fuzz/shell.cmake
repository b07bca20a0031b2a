# The bridge's parsing of what pages send (command paths, raw-bytes strings) and the local
# content decoder, against plain reference forms.
lumor_fuzz_target(shell_bridge_input_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_bridge_input_fuzz.cpp
          ${CMAKE_SOURCE_DIR}/platform/shell/bridge_rules.cpp
          ${CMAKE_SOURCE_DIR}/platform/shell/local_content.cpp)
if(TARGET shell_bridge_input_fuzz)
  pkg_check_modules(LUMOR_FUZZ_BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
  find_package(nlohmann_json REQUIRED)
  target_include_directories(shell_bridge_input_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(shell_bridge_input_fuzz PRIVATE PkgConfig::LUMOR_FUZZ_BROTLI nlohmann_json::nlohmann_json)
endif()
