# Script mode (cmake -P): writes OUT, a C++ source holding the brotli stream IN as the embedded
# asset table's one entry, "/index.html".
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/hex_rows.cmake)
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${IN} is empty")
endif()
lumor_hex_rows(body "${hex}" BYTES)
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
