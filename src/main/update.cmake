# Installer verification: Ed25519 through OpenSSL 3's libcrypto.
pkg_check_modules(LUMOR_LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto>=3)
target_link_libraries(lumor_app PUBLIC PkgConfig::LUMOR_LIBCRYPTO)

# The shell as built without an installer key, for the story that such a build starts nothing: the
# program and its desktop module side by side in tests/. Only installer_public_key() differs: the
# linker takes the test's definition and never pulls the library's update_key.o, so every other
# object is the one the real shell runs.
if(LUMOR_TESTS AND NOT LUMOR_FUZZ AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main/main.cpp
   AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main/desktop_module.cpp)
  add_library(lumor-corvanta-desktop-nokey MODULE ${CMAKE_CURRENT_SOURCE_DIR}/main/desktop_module.cpp
                                                  ${CMAKE_SOURCE_DIR}/tests/unit/update_no_key.cpp)
  target_link_libraries(lumor-corvanta-desktop-nokey PRIVATE lumor_app)
  target_link_options(lumor-corvanta-desktop-nokey PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
  set_target_properties(lumor-corvanta-desktop-nokey PROPERTIES PREFIX "" OUTPUT_NAME lumor-corvanta-desktop
    CXX_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

  add_executable(lumor-corvanta-nokey ${CMAKE_CURRENT_SOURCE_DIR}/main/main.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/main/own_module.cpp)
  target_link_libraries(lumor-corvanta-nokey PRIVATE lumor_app ${CMAKE_DL_LIBS})
  target_link_options(lumor-corvanta-nokey PRIVATE -Wl,--as-needed)
  # The program finds its module in its own folder.
  target_compile_definitions(lumor-corvanta-nokey PRIVATE LUMOR_MODULE_DIR=".")
  set_target_properties(lumor-corvanta-nokey PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(lumor-corvanta-nokey lumor-corvanta-desktop-nokey)
endif()
