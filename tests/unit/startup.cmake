# Run time, process start, program start-up, window title, init script and application context.
pkg_check_modules(LUMOR_STARTUP_TEST_GLIB REQUIRED IMPORTED_TARGET glib-2.0)

lumor_unit_test(runtime_test SOURCES runtime_test.cpp LIBS lumor_runtime PkgConfig::LUMOR_STARTUP_TEST_GLIB)
lumor_unit_test(process_test SOURCES process_test.cpp LIBS lumor_process)
