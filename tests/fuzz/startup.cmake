# The start-up texts: UTF-8 test, start-address override and script string literals.
lumor_fuzz_target(startup_text_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/startup_text_fuzz.cpp
          ${CMAKE_SOURCE_DIR}/src/app/start_address.cpp
          ${CMAKE_SOURCE_DIR}/src/window/environment.cpp
          ${CMAKE_SOURCE_DIR}/src/window/init_script.cpp
  LIBS lumor_page_scripts lumor_url lumor_base lumor_config PkgConfig::LUMOR_ICU)
