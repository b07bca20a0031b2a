// Our side of the URL benchmark:
//   bench_url parse <corpus.json> <passes>   the same corpus as Node's side, ns per pass
//   bench_url match <iterations>             the capability table's patterns against page addresses
// Prints one JSON line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lumor/config.hpp"
#include "platform/url/url.hpp"

namespace {

namespace url = lumor::url;
using Clock = std::chrono::steady_clock;

// `base` stays empty when the corpus says null, which selects the one-argument parse.
struct Input {
    std::string input;
    std::optional<std::string> base;
};

// Loads the whole corpus before the clock is used, so file reading and JSON parsing stay out of
// the figures.
int parse_bench(const char* corpus_path, int passes) {
    std::ifstream in(corpus_path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << corpus_path << "\n";
        return 1;
    }
    std::vector<Input> corpus;
    // Each entry must carry both keys: a null base is fine, but the lookup on a const object does
    // not allow for a missing one.
    for (const auto& c : nlohmann::json::parse(in)) {
        Input i{c["input"].get<std::string>(), std::nullopt};
        if (!c["base"].is_null()) i.base = c["base"].get<std::string>();
        corpus.push_back(std::move(i));
    }
    // Takes something from each result so that no parse can be optimised away; an input that fails
    // adds 1.
    std::size_t sink = 0;
    // Node parses a base given as text on every call; so does this side.
    auto run = [&] {
        const auto t0 = Clock::now();
        for (const Input& c : corpus) {
            if (c.base) {
                // The few bases only Node accepts (its deviations) end the work early here.
                const auto base = url::parse(*c.base);
                if (!base.ok()) {
                    ++sink;
                    continue;
                }
                const auto u = url::parse(c.input, &*base);
                sink += u.ok() ? u->href().size() : 1;
            } else {
                const auto u = url::parse(c.input);
                sink += u.ok() ? u->href().size() : 1;
            }
        }
        return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    };
    // Three passes whose times are dropped, to warm the caches and the allocator. They still add
    // to `sink`, which therefore covers passes + 3 runs.
    for (int i = 0; i < 3; ++i) run();
    nlohmann::json times = nlohmann::json::array();
    for (int i = 0; i < passes; ++i) times.push_back(run());
    std::cout << nlohmann::json{{"inputs", corpus.size()}, {"pass_ns", times}, {"sink", sink}}.dump() << "\n";
    return 0;
}

// Times the patterns twice, on addresses parsed beforehand and with the parse included, so the
// difference shows what parsing costs.
int match_bench(long iterations) {
    // The remote grants of the capability table, from the same settings.
    const std::string texts[] = {lumor::config::PLATFORM_ORIGIN, lumor::config::SECOND_ORIGIN,
                                 std::string("https://*.") + lumor::config::PLATFORM_DOMAIN};
    std::vector<url::UrlPattern> table;
    for (const std::string& t : texts) {
        auto p = url::UrlPattern::compile(t);
        if (!p) {
            std::cerr << p.error() << "\n";
            return 1;
        }
        table.push_back(*p);
    }
    const std::string origin = lumor::config::PLATFORM_ORIGIN;
    const std::string domain = lumor::config::PLATFORM_DOMAIN;
    const std::string addresses[] = {
        origin + "/app/corvanta?standalone=1&sv=1.0.0.2",
        lumor::config::SECOND_ORIGIN + std::string("/api/x"),
        "https://deep.sub." + domain + "/page#top",
        "https://evil" + domain + "/app/corvanta",
        "https://" + domain + "/",
        "http://" + origin.substr(8) + "/",
        "https://evil.example/?next=" + origin,
    };
    std::vector<url::Url> parsed;
    // The result is dereferenced unchecked, here and in the timed loop, so every address in the
    // list must parse. `parsed` keeps the order of `addresses`, which lets one index serve both.
    for (const std::string& a : addresses) parsed.push_back(*url::parse(a));

    std::size_t admitted = 0;
    // Walks the addresses in turn and returns the mean nanoseconds for one address against the
    // whole table. The division needs at least one iteration, which main ensures.
    auto per_table = [&](auto&& one) {
        const auto t0 = Clock::now();
        for (long i = 0; i < iterations; ++i) one(static_cast<std::size_t>(i) % parsed.size());
        return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / static_cast<double>(iterations);
    };
    auto match_all = [&](const url::Url& u) {
        // There is no early exit on a match, so an admitted address costs as many tests as a
        // refused one.
        for (const url::UrlPattern& p : table) admitted += p.test(u);
    };
    std::vector<double> matched, with_parse;
    // The two measurements alternate, so a slow spell of the machine is likely to touch both
    // instead of distorting one.
    for (int round = 0; round < 7; ++round) {
        matched.push_back(per_table([&](std::size_t k) { match_all(parsed[k]); }));
        with_parse.push_back(per_table([&](std::size_t k) {
            const auto u = url::parse(addresses[k]);
            match_all(*u);
        }));
    }
    // Once the seven values are sorted, the one at index 3 is the median.
    std::sort(matched.begin(), matched.end());
    std::sort(with_parse.begin(), with_parse.end());
    std::cout << nlohmann::json{{"patterns", table.size()},
                                {"addresses", parsed.size()},
                                {"table_ns", matched},
                                {"table_with_parse_ns", with_parse},
                                {"admitted", admitted}}
                     .dump()
              << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // Text that is no number reads as 0 and is raised to 1, so the pass count is never zero or
    // negative.
    if (mode == "parse" && argc == 4) return parse_bench(argv[2], std::max(1, std::atoi(argv[3])));
    if (mode == "match" && argc == 3) return match_bench(std::max(1L, std::atol(argv[2])));
    std::cerr << "usage: bench_url parse <corpus.json> <passes> | bench_url match <iterations>\n";
    return 2;
}
