# Installer hand-over: name cleaning and kinds, the decoder, progress, verification, the download.
lumor_unit_test(update_name_test SOURCES update_name_test.cpp LIBS lumor_app LABELS update)
lumor_unit_test(update_base64_test SOURCES update_base64_test.cpp LIBS lumor_app LABELS update)
lumor_unit_test(update_progress_test SOURCES update_progress_test.cpp LIBS lumor_app LABELS update)
lumor_unit_test(update_verify_test SOURCES update_verify_test.cpp LIBS lumor_app LABELS update)
lumor_unit_test(update_download_test SOURCES update_download_test.cpp LIBS lumor_app LABELS update)
