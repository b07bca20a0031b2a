// Descriptors that carry call bodies from the web process: checked before anything reads them.
// A memfd that can still shrink would fault (SIGBUS) the process that maps it when it shrinks;
// one that can still be written could change while it is read. No GTK or WebKit here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumor::shell {

// Nullopt when `fd` is a memfd sealed against shrinking, growing, writing and further sealing,
// exactly `announced` bytes long and at most `limit`; otherwise what is wrong with it.
std::optional<std::string> body_descriptor_fault(int fd, std::uint64_t announced, std::uint64_t limit);

// Reads a checked descriptor of `length` bytes with one mapping and hands its bytes to `use`
// while mapped. False when it cannot be mapped.
bool with_body_bytes(int fd, std::uint64_t length, const std::function<void(std::string_view)>& use);

// The bytes of a checked descriptor of `length` bytes, read at once; nullopt when they cannot be.
std::optional<std::vector<std::uint8_t>> read_body_bytes(int fd, std::uint64_t length);

}  // namespace lumor::shell
