# The start-up texts: UTF-8 test, start-address override and script string literals.
pkg_check_modules(LUMOR_STARTUP_FUZZ_ICU REQUIRED IMPORTED_TARGET icu-uc)
lumor_fuzz_target(startup_text_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/startup_text_fuzz.cpp
          ${CMAKE_SOURCE_DIR}/src/main/startup.cpp
          ${CMAKE_SOURCE_DIR}/src/main/start_address.cpp
          ${CMAKE_SOURCE_DIR}/src/main/init_script.cpp
  LIBS lumor_page_scripts lumor_url lumor_config PkgConfig::LUMOR_STARTUP_FUZZ_ICU)
