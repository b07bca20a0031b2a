// Decoder throughput over the texts a page really sends: 1 MiB chunks of base64, flat and with
// line breaks every 76 characters. Prints GiB/s of input text; the goal is at least 1 GiB/s.
//
//   bench_update_base64 [MiB of text per case]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/update/installer_signature.hpp"

namespace {

// Packs three bytes into a 24-bit number and writes it as four 6-bit digits. A short last group is
// filled up with zero bits: n bytes give n + 1 real digits and the rest is '='. The single byte
// 0x4D makes v = 0x4D0000, digits 19 and 16, so "TQ==".
std::string encode(const std::vector<unsigned char>& bytes) {
    static const char* ALPHA = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? bytes[i + k] : 0u);
        for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= n ? ALPHA[(v >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::atol(argv[1]) : 512;
    if (mib <= 0) {
        std::fprintf(stderr, "usage: %s [MiB of text per case]\n", argv[0]);
        return 2;
    }
    // The size is a multiple of 3, so the text is exactly 1048576 characters with no padding.
    std::vector<unsigned char> raw(768 * 1024);   // 1 MiB of text once encoded
    std::uint32_t x = 2463534242u;
    for (auto& b : raw) {
        // A xorshift generator with a fixed seed, so each run decodes the same bytes. The state
        // must not start at zero, since it would stay zero.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    const std::string flat = encode(raw);
    std::string wrapped;
    // The last line gets its break too: 13798 lines, 1062374 characters in all.
    for (std::size_t i = 0; i < flat.size(); i += 76) wrapped += flat.substr(i, 76) + "\n";

    struct Case {
        const char* what;
        const std::string* text;
    } cases[] = {{"1 MiB chunk, one line", &flat}, {"1 MiB chunk, 76-character lines", &wrapped}};

    std::printf("base64 decoder, about %ld MiB of text per case, best of 5\n", mib);
    bool ok = true;
    for (const auto& c : cases) {
        // Rounds follow from the length of the text: 512 MiB means 512 rounds of the flat text but
        // 505 of the wrapped one.
        const long rounds = std::max(1L, mib * 1024 * 1024 / static_cast<long>(c.text->size()));
        double best = 0;
        for (int rep = 0; rep < 5; ++rep) {
            std::size_t sink = 0;
            const auto t0 = std::chrono::steady_clock::now();
            for (long r = 0; r < rounds; ++r) {
                const auto out = lumor::update::decode_base64(*c.text);
                sink += out ? out->size() : 0;
            }
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // A refused text adds 0, so one failed round is enough to miss the expected total.
            // Using the sizes also keeps the decoding from being optimised away.
            if (sink != static_cast<std::size_t>(rounds) * raw.size()) {
                std::fprintf(stderr, "wrong output size\n");
                return 1;
            }
            best = std::max(best, static_cast<double>(rounds) * c.text->size() / s / (1024.0 * 1024 * 1024));
        }
        std::printf("  %-34s %6.2f GiB/s  (goal >= 1.00)\n", c.what, best);
        ok = ok && best >= 1.0;
    }
    return ok ? 0 : 1;
}
