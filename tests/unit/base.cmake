# The low-level helpers: UTF-8, White_Space, descriptors, the program's own path, the fatal exit.
lumor_unit_test(base_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/base_test.cpp
  LIBS lumor_base PkgConfig::LUMOR_ICU LABELS base)
