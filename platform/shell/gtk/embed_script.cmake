# Script mode (cmake -P): writes OUT, a C++ source that holds the text of IN as the constant NAME
# (a std::string_view in namespace lumor::shell), every byte as a \xHH escape.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/hex_rows.cmake)
file(READ "${IN}" text HEX)
lumor_hex_rows(body "${text}" STRING)
file(WRITE "${OUT}.tmp"
"// Generated at build time from ${SOURCE_NAME}; do not edit.
#include \"platform/shell/gtk/global_script_interface.hpp\"

namespace lumor::shell {
namespace {

constexpr char TEXT[] =
${body}    \"\";

}  // namespace

constinit const std::string_view ${NAME}{TEXT, sizeof TEXT - 1};

}  // namespace lumor::shell
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
