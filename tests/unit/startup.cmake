# Run time, process start, program start-up, window title, init script, main window and
# application context.
pkg_check_modules(LUMOR_STARTUP_TEST_GLIB REQUIRED IMPORTED_TARGET glib-2.0)

lumor_unit_test(runtime_test SOURCES runtime_test.cpp LIBS lumor_runtime PkgConfig::LUMOR_STARTUP_TEST_GLIB LABELS runtime)
lumor_unit_test(process_test SOURCES process_test.cpp LIBS lumor_process LABELS process)

# The pure start-up pieces come from lumor_app; none of them needs a display.
lumor_unit_test(startup_test SOURCES startup_test.cpp LIBS lumor_app LABELS startup)
lumor_unit_test(init_script_test SOURCES init_script_test.cpp LIBS lumor_app LABELS startup)
lumor_unit_test(window_title_test SOURCES window_title_test.cpp LIBS lumor_app LABELS startup)
lumor_unit_test(main_window_test SOURCES main_window_test.cpp LIBS lumor_app LABELS startup)

# The context with its manifests, capability table and the shell's global script interface.
pkg_check_modules(LUMOR_STARTUP_TEST_BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
lumor_unit_test(app_context_test
  SOURCES app_context_test.cpp
          ${CMAKE_SOURCE_DIR}/src/app/app_context.cpp
          ${CMAKE_SOURCE_DIR}/src/app/permission_manifest.cpp
          ${CMAKE_SOURCE_DIR}/src/app/capability_table.cpp
  LIBS lumor_shell lumor_dist_stub lumor_url lumor_config lumor_base PkgConfig::LUMOR_STARTUP_TEST_BROTLI
  LABELS startup)

# `cmake --install` into a scratch DESTDIR: program, desktop entry and icons where desktops look.
add_test(NAME install.layout
         COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DAPP_ID=${LUMOR_APP_ID}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/install/layout_check.cmake)
set_tests_properties(install.layout PROPERTIES LABELS "unit;startup")

# The program's setup hook and context on the real shell with a start address the program itself
# cannot be given; the start-up story starts it.
add_executable(lumor_startup_host ${CMAKE_CURRENT_SOURCE_DIR}/startup_host.cpp)
target_link_libraries(lumor_startup_host PRIVATE lumor_app)
set_target_properties(lumor_startup_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                                                    OUTPUT_NAME lumor-startup-host)
