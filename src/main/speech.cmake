# Speech: the blank test asks ICU for the White_Space property.
pkg_check_modules(LUMOR_SPEECH_ICU REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(lumor_app PUBLIC PkgConfig::LUMOR_SPEECH_ICU)
