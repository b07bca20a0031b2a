# Installer hand-over: name cleaning and kinds, the decoder, progress, verification, the download.
lumor_unit_test(update_name_test SOURCES update_name_test.cpp LIBS lumor_app LABELS update)
lumor_unit_test(update_base64_test SOURCES update_base64_test.cpp LIBS lumor_app LABELS update)
lumor_unit_test(update_progress_test SOURCES update_progress_test.cpp LIBS lumor_app LABELS update)
lumor_unit_test(update_verify_test SOURCES update_verify_test.cpp LIBS lumor_app LABELS update)
lumor_unit_test(update_download_test SOURCES update_download_test.cpp LIBS lumor_app LABELS update)

# The shell as built without an installer key, for the story that such a build starts nothing: the
# program and its modules side by side in tests/. Only installer_public_key() differs: the linker
# takes the test's definition and never pulls the library's update_key.o, so every other object is
# the one the real shell runs.
lumor_shell_program(NAME lumor-corvanta-nokey
  MODULE_SOURCES ${CMAKE_SOURCE_DIR}/src/app/desktop_module.cpp ${CMAKE_CURRENT_SOURCE_DIR}/update_no_key.cpp
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
  MODULE_DIR .)
