#pragma once

#include <atomic>

namespace lumor::signin::test {
// Exclusive creations of "device.lock" tried by this process so far.
extern std::atomic<int> lock_file_creations;
}
