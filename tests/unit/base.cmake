# The low-level helpers: UTF-8, White_Space, descriptors, the program's own path, the fatal exit.
pkg_check_modules(LUMOR_BASE_TEST_ICU REQUIRED IMPORTED_TARGET icu-uc)
lumor_unit_test(base_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/base_test.cpp
  LIBS lumor_base PkgConfig::LUMOR_BASE_TEST_ICU LABELS base)
