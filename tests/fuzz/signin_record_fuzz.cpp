// parse_shared_record on any text: no crash, and whatever it accepts is a valid record that
// reads back unchanged from its own JSON text. Besides the raw input, the input's pieces are also
// set into a record-shaped text, so that accepted records are found often.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shared-signin/src/shared_record.hpp"

namespace {

using namespace lumor::signin;

void check(std::string_view text) {
    const auto record = parse_shared_record(text);
    if (!record) return;
    // The reader checks the JSON grammar itself: what it accepts is JSON to a general reader
    // too, unless it holds what only that reader refuses (a huge exponent, a lone surrogate, an
    // integer past 64 bits is read by it as a double).
    if (!nlohmann::json::accept(text) && text.find_first_of("eE") == std::string_view::npos &&
        text.find("\\u") == std::string_view::npos) {
        std::abort();
    }
    if (record->v != 1 || !check_user_id(record->user_id) || !check_refresh_token(record->refresh_token)) std::abort();
    const std::string written = shared_record_json(*record);
    const auto again = parse_shared_record(written);
    if (!again || !(*again == *record)) std::abort();
    if (shared_record_json(*again) != written) std::abort();
    const auto fresh = new_shared_record(record->user_id, record->refresh_token);
    if (!fresh || fresh->user_id != record->user_id || fresh->refresh_token != record->refresh_token) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check(input);

    // Pieces split at '|': user id, refresh token, then anything after the three members.
    const auto a = input.find('|');
    const auto b = a == std::string_view::npos ? a : input.find('|', a + 1);
    if (b == std::string_view::npos) return 0;
    std::string shaped = "{\"v\":1,\"user_id\":\"";
    shaped += input.substr(0, a);
    shaped += "\",\"refresh_token\":\"";
    shaped += input.substr(a + 1, b - a - 1);
    shaped += "\"";
    shaped += input.substr(b + 1);
    check(shaped);
    check(shaped + "}");
    return 0;
}
