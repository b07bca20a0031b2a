#include "platform/shell/capability.hpp"

#include <array>
#include <optional>
#include <string>

namespace lumor::shell {

namespace {

constexpr std::string_view BUILTIN_PREFIX = "plugin:";

// The frame origins this thread parsed last. Pages call again and again from the same few
// origins, and parsing one (host normalisation included) costs more than the rest of the check.
class OriginCache {
public:
    // The parsed origin, or nullptr when it is no URL ("null" for an opaque origin).
    const url::Url* parsed(std::string_view text) {
        for (std::size_t i = 0; i < used_; ++i) {
            if (entries_[i].text == text) return entries_[i].url ? &*entries_[i].url : nullptr;
        }
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        if (used_ < entries_.size()) ++used_;
        e.text.assign(text);
        auto result = url::parse(text);
        if (result) {
            e.url.emplace(std::move(result).value());
        } else {
            e.url.reset();
        }
        return e.url ? &*e.url : nullptr;
    }

private:
    struct Entry {
        std::string text;
        std::optional<url::Url> url;
    };
    std::array<Entry, 8> entries_;
    std::size_t used_ = 0, next_ = 0;
};

// Every grant of the table carries the same few label globs; within one call each glob text is
// decided once.
class LabelDecisions {
public:
    explicit LabelDecisions(const CallSite& site) : site_(site) {}

    bool admits(const CommandGrant& grant) {
        for (const url::Glob& glob : grant.webviews) {
            if (decide(glob, site_.webview_label, webview_)) return true;
        }
        for (const url::Glob& glob : grant.windows) {
            if (decide(glob, site_.window_label, window_)) return true;
        }
        return false;
    }

private:
    struct Memo {
        std::array<const std::string*, 8> source{};
        std::array<bool, 8> result{};
        std::size_t used = 0;
    };

    static bool decide(const url::Glob& glob, std::string_view label, Memo& memo) {
        const std::string& source = glob.source();
        for (std::size_t i = 0; i < memo.used; ++i) {
            if (*memo.source[i] == source) return memo.result[i];
        }
        const bool result = glob.matches(label);
        if (memo.used < memo.source.size()) {
            memo.source[memo.used] = &source;
            memo.result[memo.used] = result;
            ++memo.used;
        }
        return result;
    }

    const CallSite& site_;
    Memo window_, webview_;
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
    const std::string key(command);
    if (table.denied_commands.find(key) != table.denied_commands.end()) return nullptr;

    const bool builtin = command.starts_with(BUILTIN_PREFIX);
    const bool governed = builtin || !site.local_content || table.has_app_manifest;

    const auto entry = table.allowed_commands.find(key);
    if (entry == table.allowed_commands.end()) return governed ? nullptr : &ungoverned_grant();

    // The origin is that of the frame that made the call, as the engine reported it: parsed at
    // most once per call, and only once a remote grant's labels match.
    thread_local OriginCache origins;
    LabelDecisions labels(site);
    bool origin_read = false;
    const url::Url* frame = nullptr;
    for (const CommandGrant& grant : entry->second) {
        if (grant.origin.local != site.local_content) continue;
        if (!labels.admits(grant)) continue;
        if (grant.origin.local) return &grant;
        if (!grant.origin.pattern) continue;
        if (!origin_read) {
            frame = origins.parsed(site.frame_origin);
            origin_read = true;
        }
        if (frame != nullptr && grant.origin.pattern->test(*frame)) return &grant;
    }
    return governed ? nullptr : &ungoverned_grant();
}

}  // namespace lumor::shell
