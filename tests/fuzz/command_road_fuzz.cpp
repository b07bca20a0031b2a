// The command check and the path module's arithmetic on arbitrary input.
//
// The check remembers decisions per caller; here every decision is compared with one made from
// the grants directly, with nothing remembered, over a stream of callers that repeat and vary. The
// path functions are held to the properties their callers rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/core/builtin_path.hpp"
#include "platform/shell/core/capability.hpp"
#include "src/app/capability_table.hpp"

namespace {

using lumor::shell::CallSite;
using lumor::shell::CapabilityTable;
using lumor::shell::CommandGrant;

const CapabilityTable& table() {
    static const CapabilityTable t = lumor::app::build_capability_table();
    return t;
}

// The check's rule, step by step, with nothing remembered between calls.
const CommandGrant* reference_check(std::string_view command, const CallSite& site) {
    const auto& t = table();
    if (t.denied_commands.find(command) != t.denied_commands.end()) return nullptr;
    const auto entry = t.allowed_commands.find(command);
    if (entry == t.allowed_commands.end()) return nullptr;   // governed: the table has its own manifest
    for (const CommandGrant& grant : entry->second) {
        if (grant.origin.local != site.local_content) continue;
        bool labels = false;
        for (const auto& glob : grant.webviews) labels = labels || glob.matches(site.webview_label);
        for (const auto& glob : grant.windows) labels = labels || glob.matches(site.window_label);
        if (!labels) continue;
        if (grant.origin.local) return &grant;
        const auto url = lumor::url::parse(site.frame_origin);
        if (url && grant.origin.pattern && grant.origin.pattern->test(*url)) return &grant;
    }
    return nullptr;
}

// Splits the input at NUL bytes into fields; missing fields are empty.
std::vector<std::string_view> fields(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> out;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string_view::npos) end = all.size();
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void check(bool ok) {
    if (!ok) std::abort();
}

bool clean_absolute(const std::string& p) {
    if (p.empty() || p.front() != '/') return false;
    if (p.size() > 1 && p.back() == '/') return false;
    if (p.find("//") != std::string::npos) return false;
    return p.find("/./") == std::string::npos && p.find("/../") == std::string::npos &&
           !p.ends_with("/.") && !p.ends_with("/..");
}

void paths(const std::vector<std::string_view>& f) {
    namespace path = lumor::shell::path;
    for (std::string_view segment : f) {
        const std::string n = path::normalize(segment);
        check(!n.empty());
        check(path::normalize(n) == n);
        check(path::is_absolute(n) == path::is_absolute(segment));
        check(n.find("//") == std::string::npos);
        const std::string base = path::basename(segment);
        check(base.find('/') == std::string::npos);
        const std::string ext = path::extname(segment);
        check(ext.empty() || (ext.front() == '.' && base.ends_with(ext) && ext.size() < base.size()));
        (void)path::dirname(segment);
        std::string why;
        if (const auto inside = path::join_inside("/w/d", segment, why)) {
            check(*inside == "/w/d" || inside->starts_with("/w/d/"));
            check(clean_absolute(*inside));
        } else {
            check(!why.empty());
        }
    }
    std::vector<std::string> segments(f.begin(), f.end());
    const std::string joined = path::join(segments);
    check(path::normalize(joined) == joined);
    const std::string resolved = path::resolve(segments, "/w/d");
    check(clean_absolute(resolved) || resolved == "/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto f = fields(data, size);
    // Callers: (command, window label, origin, local) in groups of four, each checked twice so
    // that remembered decisions are used, then once more after every other caller.
    std::vector<std::pair<std::string, CallSite>> calls;
    std::vector<std::string> keep;
    keep.reserve(f.size());
    for (std::string_view s : f) keep.emplace_back(s);
    for (std::size_t i = 0; i < keep.size(); i += 4) {
        const std::string& command = keep[i];
        const std::string_view label = i + 1 < keep.size() ? std::string_view(keep[i + 1]) : std::string_view("main");
        const std::string_view origin = i + 2 < keep.size() ? std::string_view(keep[i + 2]) : std::string_view();
        const bool local = i + 3 < keep.size() && !keep[i + 3].empty() && (keep[i + 3][0] & 1);
        calls.push_back({command, CallSite{label, label, origin, local}});
    }
    for (int round = 0; round < 2; ++round) {
        for (const auto& [command, site] : calls) {
            const CommandGrant* want = reference_check(command, site);
            check(lumor::shell::check_command(table(), command, site) == want);
            check(lumor::shell::check_command(table(), command, site) == want);
        }
    }
    paths(f);
    return 0;
}
