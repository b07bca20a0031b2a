# Installer verification: Ed25519 through OpenSSL 3's libcrypto.
pkg_check_modules(LUMOR_LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto>=3)
target_link_libraries(lumor_app PUBLIC PkgConfig::LUMOR_LIBCRYPTO)

# The shell as built without an installer key, for the story that such a build starts nothing. Only
# installer_public_key() differs: the linker takes the test's definition and never pulls the
# library's update_key.o, so every other object is the one the real shell runs.
if(LUMOR_TESTS AND NOT LUMOR_FUZZ AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main/main.cpp)
  add_executable(lumor-corvanta-nokey ${CMAKE_CURRENT_SOURCE_DIR}/main/main.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/unit/update_no_key.cpp)
  target_link_libraries(lumor-corvanta-nokey PRIVATE lumor_app)
  set_target_properties(lumor-corvanta-nokey PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
