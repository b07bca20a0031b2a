// Where the platform's desktop applications of one user keep their lock and sign-out marker.
// Every one of them computes the same path from the same environment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumor::signin {

// LUMOR_SIGNIN_DIR as given, else <XDG_RUNTIME_DIR, TMPDIR or /tmp>/lumor-signin-XXXXXXXX.
// Creates nothing.
std::filesystem::path signin_dir();

// The low 32 bits of the 64-bit FNV-1a hash of the bytes.
std::uint32_t signin_dir_hash(std::string_view bytes);

// "lumor-signin-" and the hash of `home` as 8 lower-case hexadecimal digits.
std::string signin_dir_name(std::string_view home);

}  // namespace lumor::signin
