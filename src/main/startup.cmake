# Start-up, window title and init script use ICU for UTF-8 checks, White_Space, Grapheme_Extend
# and lower-casing.
pkg_check_modules(LUMOR_STARTUP_ICU REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(lumor_app PUBLIC PkgConfig::LUMOR_STARTUP_ICU)
