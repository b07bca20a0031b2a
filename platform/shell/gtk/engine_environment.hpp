// The web engine's environment defaults, set by the program entry before the engine is loaded.
// Toolkit-free on purpose: the entry calls it without linking GTK or WebKit.
#pragma once

#include <cstdlib>

namespace lumor::shell {

// The engine's DMA-BUF renderer and compositing mode fail on many desktops and under Xvfb (a blank
// or crashing web view); drop these once the engine falls back by itself. Each switch is set to
// "1" only when it is not set at all (an empty value stays), and only while the process has one
// thread: the environment is not safe to change once the engine's threads run.
inline void set_engine_environment_defaults() {
    for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
        ::setenv(name, "1", /*overwrite=*/0);
    }
}

}  // namespace lumor::shell
