// The sign-in library's text functions on any input: the next path always begins with exactly one
// "/", percent-encoding decodes back to the input, and the marker reader agrees with the standard
// integer parser on plain decimal texts.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared-signin/src/signed_out_marker.hpp"
#include "shared-signin/src/url/handoff.hpp"

namespace {

using namespace lumor::signin;

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void check_encoding(std::string_view input) {
    const std::string encoded = pct_encode(input);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const auto c = static_cast<unsigned char>(encoded[i]);
        if (c == '%') {
            if (i + 2 >= encoded.size()) std::abort();
            const int hi = hex(encoded[i + 1]), lo = hex(encoded[i + 2]);
            if (hi < 0 || lo < 0) std::abort();
            const auto byte = static_cast<unsigned char>(hi * 16 + lo);
            if (unreserved(byte)) std::abort();  // kept bytes are never encoded
            decoded.push_back(static_cast<char>(byte));
            i += 2;
        } else {
            if (!unreserved(c)) std::abort();
            decoded.push_back(static_cast<char>(c));
        }
    }
    if (decoded != input) std::abort();
}

void check_next_path(std::string_view input) {
    const std::string path = address_next_path(input);
    if (path.empty() || path[0] != '/' || (path.size() > 1 && path[1] == '/')) std::abort();
    // What follows the path's start is a suffix of the input, taken as it was.
    if (input.find(std::string_view(path).substr(1)) == std::string_view::npos) std::abort();
}

void check_marker(std::string_view input) {
    const std::int64_t value = parse_signed_out_at(input);
    // At most one sign, then only ASCII digits: anything else is left to the unit tables.
    std::string_view digits = input;
    std::string number;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        if (digits.front() == '-') number = "-";
        digits.remove_prefix(1);
    }
    if (digits.empty()) return;
    for (const char c : digits) {
        if (c < '0' || c > '9') return;
    }
    number += digits;
    std::int64_t expected = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), expected);
    if (error != std::errc() || end != number.data() + number.size()) expected = 0;
    if (value != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_encoding(input);
    check_next_path(input);
    check_marker(input);
    return 0;
}
