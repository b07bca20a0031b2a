# The two page scripts, embedded at build time as lumor::window::PAGE_SCRIPTS: the desktop bridge, one
# empty line, the launcher guard, no line feed at the end; the platform domain is written into the
# bridge. Included by src/window/CMakeLists.txt; also run as a script (cmake -P) to write the source file.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: BRIDGE, GUARD, DOMAIN, OUT.
  include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/hex_rows.cmake)
  file(READ "${BRIDGE}" bridge)
  file(READ "${GUARD}" guard)
  string(REGEX REPLACE "[\r\n]+$" "" bridge "${bridge}")
  string(REGEX REPLACE "[\r\n]+$" "" guard "${guard}")

  set(placeholder "@LUMOR_PLATFORM_DOMAIN@")
  string(FIND "${bridge}" "${placeholder}" first)
  string(FIND "${bridge}" "${placeholder}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${BRIDGE} must name ${placeholder} exactly once")
  endif()
  string(REPLACE "${placeholder}" "${DOMAIN}" bridge "${bridge}")

  # Every byte as a \xHH escape: no quoting rule of the script text can break the literal.
  string(HEX "${bridge}\n\n${guard}" hex)
  lumor_hex_rows(body "${hex}" STRING)

  file(WRITE "${OUT}.tmp"
"// Generated from src/window/desktop_bridge.js and src/window/launcher_guard.js at build time.
#include \"src/window/page_scripts.hpp\"

namespace lumor::window {
namespace {

constexpr char PAGE_SCRIPTS_TEXT[] =
${body}    \"\";

}  // namespace

constinit const std::string_view PAGE_SCRIPTS{PAGE_SCRIPTS_TEXT, sizeof PAGE_SCRIPTS_TEXT - 1};

}  // namespace lumor::window
")
  file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.tmp")
  return()
endif()

# The domain is written into a script string literal and compared with URL host names, which the
# URL parser gives in lower case: accept a plain ASCII host name only.
string(TOLOWER "${LUMOR_PLATFORM_DOMAIN}" lumor_page_scripts_domain)
if(NOT lumor_page_scripts_domain MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$")
  message(FATAL_ERROR "LUMOR_PLATFORM_DOMAIN is not a host name: \"${LUMOR_PLATFORM_DOMAIN}\"")
endif()

set(lumor_page_scripts_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/page_scripts_text.cpp)
add_custom_command(
  OUTPUT ${lumor_page_scripts_cpp}
  COMMAND ${CMAKE_COMMAND}
    -DBRIDGE=${CMAKE_CURRENT_LIST_DIR}/desktop_bridge.js
    -DGUARD=${CMAKE_CURRENT_LIST_DIR}/launcher_guard.js
    -DDOMAIN=${lumor_page_scripts_domain}
    -DOUT=${lumor_page_scripts_cpp}
    -P ${CMAKE_CURRENT_LIST_DIR}/page_scripts.cmake
  DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/desktop_bridge.js
    ${CMAKE_CURRENT_LIST_DIR}/launcher_guard.js
    ${CMAKE_CURRENT_LIST_DIR}/page_scripts.cmake
    ${CMAKE_SOURCE_DIR}/cmake/hex_rows.cmake
  COMMENT "Embedding the page scripts"
  VERBATIM)

# A library of its own, so that test programs can load the very text the shell injects.
add_library(lumor_page_scripts STATIC ${lumor_page_scripts_cpp})
target_include_directories(lumor_page_scripts PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(lumor_window PUBLIC lumor_page_scripts)
