# lumor_shell_program(NAME <target> OUTPUT_DIRECTORY <dir> MODULE_DIR <path> MODULE_SOURCES <file>...
#                     [INSTALL])
# One shell program: the program <target> (the argument check and the command-line sign-in modes,
# linking nothing of the window, the network stack or ICU), its desktop module <target>-desktop
# (everything behind the window, loaded only when a window is wanted; built from MODULE_SOURCES
# and lumor_app) and its network module <target>-network (the real HTTP client, loaded only when a
# request is sent). All three go to OUTPUT_DIRECTORY; the modules keep their fixed file names, so
# the program finds them beside itself, or at MODULE_DIR (relative to its own folder) once
# installed. INSTALL installs the three in the usual places.
include(GNUInstallDirs)

function(lumor_shell_program)
  cmake_parse_arguments(P "INSTALL" "NAME;OUTPUT_DIRECTORY;MODULE_DIR" "MODULE_SOURCES" ${ARGN})
  set(desktop ${P_NAME}-desktop)
  set(network ${P_NAME}-network)

  # The modules' own copies of the static libraries stay private to them.
  add_library(${desktop} MODULE ${P_MODULE_SOURCES})
  target_link_libraries(${desktop} PRIVATE lumor_app)
  target_link_options(${desktop} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
  set_target_properties(${desktop} PROPERTIES PREFIX "" OUTPUT_NAME lumor-corvanta-desktop
    CXX_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})

  add_library(${network} MODULE ${CMAKE_SOURCE_DIR}/src/app/network_module.cpp)
  target_link_libraries(${network} PRIVATE lumor_http)
  target_link_options(${network} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
  set_target_properties(${network} PROPERTIES PREFIX "" OUTPUT_NAME lumor-corvanta-network
    CXX_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})

  # Only the module finder differs between programs: it knows where this one's modules go.
  add_executable(${P_NAME} ${CMAKE_SOURCE_DIR}/src/app/own_module.cpp)
  target_link_libraries(${P_NAME} PRIVATE lumor_program_entry)
  target_link_options(${P_NAME} PRIVATE -Wl,--as-needed)
  target_compile_definitions(${P_NAME} PRIVATE LUMOR_MODULE_DIR="${P_MODULE_DIR}")
  set_target_properties(${P_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})
  add_dependencies(${P_NAME} ${desktop} ${network})

  if(P_INSTALL)
    install(TARGETS ${P_NAME} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(TARGETS ${desktop} ${network} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/lumor-corvanta)
  endif()
endfunction()
