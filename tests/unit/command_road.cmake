# The command road: argument reader, permission manifests, capability table and check, dispatch.
# The pure pieces come from the shell's core library, so they run without a display.
pkg_check_modules(LUMOR_ROAD_TEST_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
lumor_unit_test(arguments_test
  SOURCES arguments_test.cpp
  LIBS lumor_shell_core
  LABELS command_road)

lumor_unit_test(manifest_test
  SOURCES manifest_test.cpp ${CMAKE_SOURCE_DIR}/src/app/permission_manifest.cpp
  LIBS lumor_base lumor_config
  LABELS command_road)

lumor_unit_test(capability_test
  SOURCES capability_test.cpp
          ${CMAKE_SOURCE_DIR}/src/app/capability_table.cpp
  LIBS lumor_shell_core lumor_config
  LABELS command_road)

lumor_unit_test(builtin_path_test
  SOURCES builtin_path_test.cpp
  LIBS lumor_shell_core
  LABELS command_road)

lumor_unit_test(builtin_modules_test SOURCES builtin_modules_test.cpp LIBS lumor_shell LABELS command_road)

# The dispatch test gives its calls an application state of the shell's own, hence its headers.
lumor_unit_test(dispatch_test SOURCES dispatch_test.cpp LIBS lumor_app PkgConfig::LUMOR_ROAD_TEST_GTK
                LABELS command_road)

lumor_unit_test(own_page_test SOURCES own_page_test.cpp LIBS lumor_app lumor_config LABELS command_road)

# The program on the real shell, its main window's engine settings printed and the window hidden
# once built: the road stories' gate and web media.
add_executable(lumor_road_host ${CMAKE_SOURCE_DIR}/tests/e2e/road_host/road_host.cpp)
target_link_libraries(lumor_road_host PRIVATE lumor_app PkgConfig::LUMOR_ROAD_TEST_GTK)
set_target_properties(lumor_road_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                                                 OUTPUT_NAME lumor-road-host)
