# Script mode (cmake -P): writes OUT, a C++ source that holds the text of IN as the constant NAME
# (a std::string_view in namespace lumor::shell), every byte as a \xHH escape.
file(READ "${IN}" text HEX)
string(LENGTH "${text}" hex_length)
set(body "")
set(offset 0)
while(offset LESS hex_length)
  string(SUBSTRING "${text}" ${offset} 64 chunk)
  string(REGEX REPLACE "(..)" "\\\\x\\1" chunk "${chunk}")
  string(APPEND body "    \"${chunk}\"\n")
  math(EXPR offset "${offset} + 64")
endwhile()
file(WRITE "${OUT}.tmp"
"// Generated at build time from ${SOURCE_NAME}; do not edit.
#include \"platform/shell/global_script_interface.hpp\"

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
