// The capability table and the command check: keys, grants, and the decisions for labels,
// frame origins and names.
#include "platform/shell/core/capability.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "lumor/config.hpp"
#include "src/app/capability_table.hpp"

namespace lumor::app {
namespace {

using Strings = std::vector<std::string>;

Strings words(const std::string& prefix, const std::string& text) {
    std::istringstream in(text);
    Strings out;
    for (std::string w; in >> w;) out.push_back(prefix + w);
    return out;
}

Strings expected_keys() {
    Strings keys = words("", "dovi_devtools dovi_private_window dovi_set_options lumor_app_ready lumor_gate_open "
                             "lumor_gate_show lumor_open_app_window lumor_open_window lumor_signin_forget "
                             "lumor_signin_forget_here lumor_signin_mint lumor_signin_share lumor_signin_state "
                             "lumor_update_begin lumor_update_chunk lumor_update_install lumor_window_ctl");
    const std::pair<const char*, const char*> modules[] = {
        {"app", "bundle_type identifier name register_listener remove_listener shell_version "
                "supports_multiple_windows version"},
        {"event", "emit emit_to listen unlisten"},
        {"image", "from_bytes from_path new rgba size"},
        {"menu", "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
                 "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
                 "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
        {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
        {"resources", "close"},
        {"tray", "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
                 "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
        {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
        {"window", "activity_name available_monitors current_monitor cursor_position get_all_windows inner_position "
                   "inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled "
                   "is_focused is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable "
                   "is_visible monitor_from_point outer_position outer_size primary_monitor scale_factor "
                   "scene_identifier theme title"},
    };
    for (const auto& [module, commands] : modules) {
        for (std::string& k : words(std::string("plugin:") + module + "|", commands)) keys.push_back(k);
    }
    for (std::string& k : words("", "tts_available tts_speak tts_stop")) keys.push_back(k);
    return keys;
}

const shell::CapabilityTable& table() {
    static const shell::CapabilityTable t = build_capability_table();
    return t;
}

TEST(CapabilityTable, Holds112KeysInByteOrder) {
    Strings keys;
    for (const auto& [key, grants] : table().allowed_commands) keys.push_back(key);
    EXPECT_EQ(keys.size(), 112u);
    EXPECT_EQ(keys, expected_keys());
    EXPECT_TRUE(table().denied_commands.empty());
    EXPECT_TRUE(table().has_app_manifest);
}

TEST(CapabilityTable, EveryKeyHasTheSameFourGrantsInOrder) {
    const std::string sub_hosts = std::string("https://*.") + config::PLATFORM_DOMAIN;
    for (const auto& [key, grants] : table().allowed_commands) {
        ASSERT_EQ(grants.size(), 4u) << key;
        EXPECT_TRUE(grants[0].origin.local) << key;
        EXPECT_FALSE(grants[0].origin.pattern) << key;
        const std::string patterns[] = {config::PLATFORM_ORIGIN, config::SECOND_ORIGIN, sub_hosts};
        for (int i = 1; i < 4; ++i) {
            EXPECT_FALSE(grants[i].origin.local) << key;
            ASSERT_TRUE(grants[i].origin.pattern) << key;
            EXPECT_EQ(grants[i].origin.pattern->source(), patterns[i - 1]) << key;
        }
        for (const shell::CommandGrant& g : grants) {
            Strings globs;
            for (const url::Glob& glob : g.windows) globs.push_back(glob.source());
            EXPECT_EQ(globs, (Strings{"main", "lumor-tolvane-*", "private-*"})) << key;
            EXPECT_TRUE(g.webviews.empty()) << key;
            EXPECT_FALSE(g.scope_id) << key;
        }
    }
}

// Which grant (1 to 4, the first that admits) or 0 for a refusal.
int decide(std::string_view command, std::string_view window, std::string_view origin, bool local = false) {
    const shell::CallSite site{window, window, origin, local};
    const shell::CommandGrant* grant = shell::check_command(table(), command, site);
    if (grant == nullptr) return 0;
    const auto& grants = table().allowed_commands.at(std::string(command));
    return static_cast<int>(grant - grants.data()) + 1;
}

const std::string PLATFORM = config::PLATFORM_ORIGIN;
const std::string SECOND = config::SECOND_ORIGIN;
const std::string DOMAIN = config::PLATFORM_DOMAIN;

TEST(CommandCheck, WindowLabelGlobs) {
    struct Case {
        const char* label;
        bool admitted;
    };
    const Case cases[] = {
        {"main", true},          {"private-", true},        {"private-x", true},       {"private-a/b*c", true},
        {"lumor-tolvane-", true}, {"lumor-tolvane-7", true}, {"lumor-tolvane-x-y", true},
        {"lumor-game", false},   {"Main", false},           {"MAIN", false},           {"xmain", false},
        {"main2", false},        {" main", false},          {"main ", false},          {"Private-x", false},
        {"private", false},      {"lumor-tolvane", false},  {"Lumor-tolvane-x", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decide("lumor_window_ctl", c.label, PLATFORM) != 0, c.admitted) << "label '" << c.label << "'";
        EXPECT_EQ(decide("plugin:event|listen", c.label, PLATFORM) != 0, c.admitted) << "label '" << c.label << "'";
        EXPECT_EQ(decide("tts_available", c.label, "local", true) != 0, c.admitted) << "label '" << c.label << "'";
    }
}

std::string upper(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

TEST(CommandCheck, FrameOrigins) {
    struct Case {
        std::string origin;
        bool local;
        int grant;
    };
    const Case cases[] = {
        {"local", true, 1},
        {PLATFORM, false, 2},
        {PLATFORM + "/", false, 2},
        {PLATFORM + "/any/path?q=1&r=2#frag", false, 2},
        {PLATFORM + ":443", false, 2},
        {SECOND, false, 3},
        {"https://x." + DOMAIN, false, 4},
        {"https://a.b.c.d." + DOMAIN, false, 4},
        {"https://X.Y." + DOMAIN + "/p", false, 4},
        // Refused: the bare domain, look-alikes, plain http, another site, opaque and odd origins.
        {"https://" + DOMAIN, false, 0},
        {"https://evil" + DOMAIN, false, 0},
        {"https://x.evil" + DOMAIN, false, 0},
        {"https://" + DOMAIN + ".evil.test", false, 0},
        {"https://x." + DOMAIN + ".evil.test", false, 0},
        {"http://x." + DOMAIN, false, 0},
        {"http" + PLATFORM.substr(5), false, 0},
        {"wss://x." + DOMAIN, false, 0},
        {"https://other.test", false, 0},
        // Host spelling: case and the full-width dot fold like the engine folds them; a trailing
        // dot, another port or a user part make another origin.
        {upper(PLATFORM), false, 2},
        {"https://X." + DOMAIN, false, 4},
        {"https://x\xef\xbc\x8e" + DOMAIN, false, 4},
        {PLATFORM + ".", false, 0},
        {"https://x." + DOMAIN + ".", false, 0},
        {PLATFORM + ":8443", false, 0},
        {"https://x." + DOMAIN + ":444", false, 0},
        {"https://x_" + DOMAIN, false, 0},
        {"https://x-" + DOMAIN, false, 0},
        {"https://" + DOMAIN + "/x." + DOMAIN, false, 0},
        {"http://" + PLATFORM.substr(8) + ":443", false, 0},
        {"null", false, 0},
        {"", false, 0},
        {"local", false, 0},
        {"file:///index.html", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decide("lumor_window_ctl", "main", c.origin, c.local), c.grant) << c.origin;
        EXPECT_EQ(decide("plugin:window|is_focused", "private-1", c.origin, c.local), c.grant) << c.origin;
    }
}

TEST(CommandCheck, NamesAreExactKeys) {
    struct Case {
        const char* name;
        bool admitted;
    };
    const Case cases[] = {
        {"lumor_gate_open", true},
        {"dovi_devtools", true},
        {"dovi_private_window", true},
        {"dovi_set_options", true},
        {"tts_stop", true},
        {"plugin:app|shell_version", true},
        {"plugin:webview|internal_toggle_devtools", true},
        {"plugin:window|internal_toggle_maximize", true},
        {"plugin:menu|set_as_windows_menu_for_nsapp", true},
        {"LUMOR_GATE_OPEN", false},
        {"Lumor_gate_open", false},
        {"lumor_gate_open ", false},
        {" lumor_gate_open", false},
        {"lumor_gate_ope", false},
        {"lumor_gate", false},
        {"", false},
        {"lumor_nope", false},
        {"plugin:window|set_title", false},
        {"plugin:window|close", false},
        {"plugin:window|start_dragging", false},
        {"plugin:webview|set_webview_zoom", false},
        {"plugin:event|listen|extra", false},
        {"plugin:event", false},
        {"plugin:", false},
        {"PLUGIN:event|listen", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decide(c.name, "main", PLATFORM) != 0, c.admitted) << "'" << c.name << "'";
        EXPECT_EQ(decide(c.name, "main", "local", true) != 0, c.admitted) << "'" << c.name << "'";
    }
}

// The check remembers its decisions per caller; the answer must depend only on the caller, in
// whatever order and however many callers come (more than it keeps).
TEST(CommandCheck, RememberedDecisionsFollowTheCaller) {
    const std::string origins[] = {PLATFORM, "https://evil" + DOMAIN, "null", SECOND, "https://a.b." + DOMAIN,
                                   "https://other.test", "http://x." + DOMAIN, PLATFORM + ":8443"};
    const char* labels[] = {"main", "lumor-game", "private-", "Main", "lumor-tolvane-2"};
    struct Call {
        std::string origin;
        const char* label;
        bool local;
        int grant;
    };
    std::vector<Call> calls;
    for (const std::string& o : origins) {
        for (const char* l : labels) calls.push_back({o, l, false, 0});
    }
    for (const char* l : labels) calls.push_back({"local", l, true, 0});
    for (Call& call : calls) call.grant = decide("lumor_window_ctl", call.label, call.origin, call.local);
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // Forwards, backwards, and every caller twice in a row.
            const Call& call = calls[round == 1 ? calls.size() - 1 - i : i];
            for (int k = 0; k < (round == 2 ? 2 : 1); ++k) {
                EXPECT_EQ(decide("lumor_window_ctl", call.label, call.origin, call.local), call.grant)
                    << call.label << " " << call.origin;
                EXPECT_EQ(decide("plugin:event|listen", call.label, call.origin, call.local), call.grant)
                    << call.label << " " << call.origin;
            }
        }
    }
    // The first pass itself agrees with the rules.
    EXPECT_EQ(decide("lumor_window_ctl", "main", PLATFORM), 2);
    EXPECT_EQ(decide("lumor_window_ctl", "lumor-game", PLATFORM), 0);
    EXPECT_EQ(decide("lumor_window_ctl", "main", "https://evil" + DOMAIN), 0);
}

// A window glob alone never admits: the origin must match the same grant, and local content
// never matches a remote grant nor the other way round.
TEST(CommandCheck, LabelAndOriginMustMatchTheSameGrant) {
    EXPECT_EQ(decide("lumor_app_ready", "lumor-game", "local", true), 0);
    EXPECT_EQ(decide("lumor_app_ready", "lumor-game", "https://other.test"), 0);
    const shell::CallSite local_with_remote_text{"main", "main", PLATFORM, true};
    const shell::CommandGrant* grant = shell::check_command(table(), "lumor_app_ready", local_with_remote_text);
    ASSERT_NE(grant, nullptr);
    EXPECT_TRUE(grant->origin.local);
}

// The general rules of the check, on small hand-made tables.
TEST(CommandCheck, DeniedNamesAndUngovernedCalls) {
    shell::CapabilityTable t = build_capability_table();
    t.denied_commands.emplace("lumor_window_ctl", t.allowed_commands.at("lumor_window_ctl"));
    const shell::CallSite main_platform{"main", "main", PLATFORM, false};
    EXPECT_EQ(shell::check_command(t, "lumor_window_ctl", main_platform), nullptr);
    EXPECT_NE(shell::check_command(t, "lumor_gate_open", main_platform), nullptr);

    // Without an own manifest, a program command from local content is not governed by the
    // table; built-in keys and remote pages always are.
    shell::CapabilityTable open;
    open.has_app_manifest = false;
    const shell::CallSite local{"anything", "anything", "local", true};
    const shell::CallSite remote{"main", "main", PLATFORM, false};
    EXPECT_NE(shell::check_command(open, "my_command", local), nullptr);
    EXPECT_EQ(shell::check_command(open, "plugin:event|listen", local), nullptr);
    EXPECT_EQ(shell::check_command(open, "my_command", remote), nullptr);
}

}  // namespace
}  // namespace lumor::app
