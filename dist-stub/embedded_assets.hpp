// The application's local content, compressed into the program at build time.
#pragma once

#include "platform/shell/core/app_context.hpp"

namespace lumor::dist_stub {

// One entry: "/index.html", the placeholder page as one brotli stream.
shell::AssetTable embedded_asset_table();

}  // namespace lumor::dist_stub
