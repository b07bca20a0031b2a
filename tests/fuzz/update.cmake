# The installer hand-over's base64 decoder against a plain reference decoder.
lumor_fuzz_target(update_base64_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/update_base64_fuzz.cpp ${CMAKE_SOURCE_DIR}/src/main/update_base64.cpp)
if(TARGET update_base64_fuzz)
  target_include_directories(update_base64_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
endif()
