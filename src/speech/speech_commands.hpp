// tts_available, tts_speak and tts_stop.
#pragma once

#include "platform/shell/shell.hpp"

namespace lumor::speech {

void tts_available(shell::Invoke call);
void tts_speak(shell::Invoke call);
void tts_stop(shell::Invoke call);

}  // namespace lumor::speech
