# Script mode (cmake -P): writes OUT, a C++ source holding the brotli stream IN as the embedded
# asset table's one entry, "/index.html".
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${IN} is empty")
endif()
set(body "")
set(offset 0)
while(offset LESS hex_length)
  string(SUBSTRING "${hex}" ${offset} 32 row)
  string(REGEX REPLACE "(..)" "0x\\1, " row "${row}")
  string(APPEND body "    ${row}\n")
  math(EXPR offset "${offset} + 32")
endwhile()
file(WRITE "${OUT}.tmp"
"// Generated at build time from dist-stub/index.html (brotli); do not edit.
#include \"dist-stub/embedded_assets.hpp\"

#include <cstdint>

namespace lumor::dist_stub {
namespace {

constexpr std::uint8_t INDEX_HTML_BR[] = {
${body}};

}  // namespace

shell::AssetTable embedded_asset_table() {
    shell::AssetTable table;
    table.compressed.emplace(\"/index.html\", std::vector<std::uint8_t>(std::begin(INDEX_HTML_BR), std::end(INDEX_HTML_BR)));
    return table;
}

}  // namespace lumor::dist_stub
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
