# The installer hand-over's base64 decoder against a plain reference decoder.
lumor_fuzz_target(update_base64_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/update_base64_fuzz.cpp ${CMAKE_SOURCE_DIR}/src/update/installer_signature.cpp
  LIBS lumor_base PkgConfig::LUMOR_LIBCRYPTO)
