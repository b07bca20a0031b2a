# Installer hand-over: name and kind, the signature (decoder and check), the download.
lumor_unit_test(installer_name_test SOURCES installer_name_test.cpp LIBS lumor_app LABELS update)
lumor_unit_test(installer_signature_test SOURCES installer_signature_test.cpp LIBS lumor_app LABELS update)
lumor_unit_test(download_test SOURCES download_test.cpp LIBS lumor_app LABELS update)

# The shell as built without an installer key, for the story that such a build starts nothing: the
# program and its modules side by side in tests/. Only installer_public_key() differs: the linker
# takes the test's definition and never pulls the library's update_key.o, so every other object is
# the one the real shell runs.
lumor_shell_program(NAME lumor-corvanta-nokey
  MODULE_SOURCES ${CMAKE_SOURCE_DIR}/src/app/desktop_module.cpp ${CMAKE_CURRENT_SOURCE_DIR}/update_no_key.cpp
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
  MODULE_DIR .)
