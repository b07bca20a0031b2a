# Installer verification: Ed25519 through OpenSSL 3's libcrypto.
pkg_check_modules(LUMOR_LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto>=3)
target_link_libraries(lumor_app PUBLIC PkgConfig::LUMOR_LIBCRYPTO)
