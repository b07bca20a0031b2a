// The built-in application context: identity, local content, icon, package information,
// permission manifests, capability table and the global scripts.
#pragma once

#include "platform/shell/core/app_context.hpp"

namespace lumor::app {

// The complete context; the asset table is moved in whole. No other input, no side effect.
shell::AppContext build_app_context(shell::AssetTable assets);

// The start-up thread's body: build_app_context on the table the thread was given.
shell::AppContext run_context_builder(shell::AssetTable assets);

}  // namespace lumor::app
