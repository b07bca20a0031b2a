#include "platform/shell/core/capability.hpp"

#include <array>
#include <optional>
#include <string>

namespace lumor::shell {

namespace {

constexpr std::string_view BUILTIN_PREFIX = "plugin:";

// Decisions already made for one text (a glob or a pattern source), keyed by that text: every
// grant of the table carries the same few globs and patterns, compiled separately.
class Decisions {
public:
    template <class Decide>
    bool get(const std::string& source, Decide&& decide) {
        for (std::size_t i = 0; i < used_; ++i) {
            if (source_[i] == source) return result_[i];
        }
        const bool result = decide();
        if (used_ < source_.size()) {
            source_[used_] = source;
            result_[used_] = result;
            ++used_;
        }
        return result;
    }
    void clear() { used_ = 0; }

private:
    std::array<std::string, 8> source_;
    std::array<bool, 8> result_{};
    std::size_t used_ = 0;
};

// One caller as the bridge described it, with every decision made for it so far. Pages call again
// and again from the same few windows and origins; parsing an origin (host normalisation
// included) and matching globs cost more than the rest of the check. The table never changes
// after it is made, so a decision stays true for as long as the process runs.
struct SiteMemo {
    std::string window_label, webview_label, frame_origin;
    bool local_content = false;
    bool origin_read = false;
    std::optional<url::Url> origin;        // nullopt: no URL ("null" for an opaque origin)
    Decisions windows, webviews, patterns;

    bool is(const CallSite& site) const {
        return local_content == site.local_content && frame_origin == site.frame_origin &&
               window_label == site.window_label && webview_label == site.webview_label;
    }
    void reset(const CallSite& site) {
        window_label.assign(site.window_label);
        webview_label.assign(site.webview_label);
        frame_origin.assign(site.frame_origin);
        local_content = site.local_content;
        origin_read = false;
        origin.reset();
        windows.clear();
        webviews.clear();
        patterns.clear();
    }

    bool labels_admit(const CommandGrant& grant) {
        for (const url::Glob& glob : grant.webviews) {
            if (webviews.get(glob.source(), [&] { return glob.matches(webview_label); })) return true;
        }
        for (const url::Glob& glob : grant.windows) {
            if (windows.get(glob.source(), [&] { return glob.matches(window_label); })) return true;
        }
        return false;
    }

    bool pattern_admits(const url::UrlPattern& pattern) {
        return patterns.get(pattern.source(), [&] {
            if (!origin_read) {
                auto parsed = url::parse(frame_origin);
                if (parsed) origin.emplace(std::move(parsed).value());
                origin_read = true;
            }
            return origin && pattern.test(*origin);
        });
    }
};

class SiteCache {
public:
    SiteMemo& memo(const CallSite& site) {
        for (std::size_t i = 0; i < used_; ++i) {
            if (entries_[i].is(site)) return entries_[i];
        }
        SiteMemo& e = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        if (used_ < entries_.size()) ++used_;
        e.reset(site);
        return e;
    }

private:
    std::array<SiteMemo, 8> entries_;
    std::size_t used_ = 0, next_ = 0;
};

// Admits a call that the table does not govern (a program command from local content while the
// application has no manifest of its own); it names no window and no origin.
const CommandGrant& ungoverned_grant() {
    static const CommandGrant grant{GrantOrigin{true, std::nullopt}, {}, {}, std::nullopt};
    return grant;
}

}  // namespace

const CommandGrant* check_command(const CapabilityTable& table, std::string_view command, const CallSite& site) {
    // The maps compare whole byte strings: case, blanks and prefixes all count.
    if (table.denied_commands.find(command) != table.denied_commands.end()) return nullptr;

    const bool builtin = command.starts_with(BUILTIN_PREFIX);
    const bool governed = builtin || !site.local_content || table.has_app_manifest;

    const auto entry = table.allowed_commands.find(command);
    if (entry == table.allowed_commands.end()) return governed ? nullptr : &ungoverned_grant();

    // The origin is that of the frame that made the call, as the engine reported it; it is read
    // only once a remote grant's labels match.
    thread_local SiteCache cache;
    SiteMemo& memo = cache.memo(site);
    for (const CommandGrant& grant : entry->second) {
        if (grant.origin.local != site.local_content) continue;
        if (!memo.labels_admit(grant)) continue;
        if (grant.origin.local) return &grant;
        if (grant.origin.pattern && memo.pattern_admits(*grant.origin.pattern)) return &grant;
    }
    return governed ? nullptr : &ungoverned_grant();
}

}  // namespace lumor::shell
