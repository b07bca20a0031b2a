// The permission manifests: the application's forty permissions and the built-in module manifests.
#include "src/app/permission_manifest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumor::app {
namespace {

// A command together with the identifiers of the two permissions made for it.
struct Row {
    const char* command;
    const char* allow;
    const char* deny;
};

// The order of the rows matters, since a test below compares it with the order in the manifest.
// Identifiers are the command with "_" turned into "-" behind "allow-" or "deny-". Twenty rows
// make the forty permissions, so a new command needs a row here at its proper place.
const std::vector<Row> ROWS = {
    {"dovi_devtools", "allow-dovi-devtools", "deny-dovi-devtools"},
    {"dovi_private_window", "allow-dovi-private-window", "deny-dovi-private-window"},
    {"dovi_set_options", "allow-dovi-set-options", "deny-dovi-set-options"},
    {"lumor_app_ready", "allow-lumor-app-ready", "deny-lumor-app-ready"},
    {"lumor_gate_open", "allow-lumor-gate-open", "deny-lumor-gate-open"},
    {"lumor_gate_show", "allow-lumor-gate-show", "deny-lumor-gate-show"},
    {"lumor_open_app_window", "allow-lumor-open-app-window", "deny-lumor-open-app-window"},
    {"lumor_open_window", "allow-lumor-open-window", "deny-lumor-open-window"},
    {"lumor_signin_forget", "allow-lumor-signin-forget", "deny-lumor-signin-forget"},
    {"lumor_signin_forget_here", "allow-lumor-signin-forget-here", "deny-lumor-signin-forget-here"},
    {"lumor_signin_mint", "allow-lumor-signin-mint", "deny-lumor-signin-mint"},
    {"lumor_signin_share", "allow-lumor-signin-share", "deny-lumor-signin-share"},
    {"lumor_signin_state", "allow-lumor-signin-state", "deny-lumor-signin-state"},
    {"lumor_update_begin", "allow-lumor-update-begin", "deny-lumor-update-begin"},
    {"lumor_update_chunk", "allow-lumor-update-chunk", "deny-lumor-update-chunk"},
    {"lumor_update_install", "allow-lumor-update-install", "deny-lumor-update-install"},
    {"lumor_window_ctl", "allow-lumor-window-ctl", "deny-lumor-window-ctl"},
    {"tts_available", "allow-tts-available", "deny-tts-available"},
    {"tts_speak", "allow-tts-speak", "deny-tts-speak"},
    {"tts_stop", "allow-tts-stop", "deny-tts-stop"},
};

using Strings = std::vector<std::string>;

// Names are compared in the order the manifests are walked, which is byte order: "_" (0x5F) comes
// before "c" (0x63), and "core" before the longer names it begins.
TEST(PermissionManifests, HoldTheApplicationManifestBesideCoreAndItsNineModules) {
    Strings names;
    for (const auto& [name, manifest] : build_permission_manifests()) names.push_back(name);
    EXPECT_EQ(names, (Strings{"__app-acl__", "core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                              "core:resources", "core:tray", "core:webview", "core:window"}));
}

TEST(PermissionManifests, ApplicationManifestHasFortyPermissionsAllowsFirstInTableOrder) {
    const auto manifests = build_permission_manifests();
    // A reference into manifests, which is therefore kept in a local; at() on a temporary would
    // leave own dangling.
    const shell::PermissionManifest& own = manifests.at("__app-acl__");
    EXPECT_FALSE(own.default_set);
    EXPECT_TRUE(own.permission_sets.empty());

    // Two passes, because all the allow permissions come before the first deny permission instead
    // of alternating with them.
    Strings expected_order;
    for (const Row& r : ROWS) expected_order.push_back(r.allow);
    for (const Row& r : ROWS) expected_order.push_back(r.deny);
    Strings order;
    for (const auto& [id, permission] : own.permissions) {
        order.push_back(id);
        // The key and the identifier inside the permission are separate copies of the same name
        // and have to agree.
        EXPECT_EQ(id, permission.identifier);
        EXPECT_FALSE(permission.description) << id;
    }
    EXPECT_EQ(order, expected_order);

    // Each permission names its command on one side only: an allow permission denies nothing, and
    // a deny permission allows nothing.
    for (const Row& r : ROWS) {
        const shell::Permission& allow = own.permissions.at(r.allow);
        EXPECT_EQ(allow.allow, Strings{r.command});
        EXPECT_TRUE(allow.deny.empty()) << r.allow;
        const shell::Permission& deny = own.permissions.at(r.deny);
        EXPECT_TRUE(deny.allow.empty()) << r.deny;
        EXPECT_EQ(deny.deny, Strings{r.command});
    }
}

// The core manifest grants nothing by itself; its default set only refers to the default sets of
// the modules. The comparison includes the order, which starts with path and is not the order in
// which the manifests are walked.
TEST(PermissionManifests, CoreDefaultNamesTheNineModuleDefaults) {
    const auto manifests = build_permission_manifests();
    const shell::PermissionManifest& core = manifests.at("core");
    EXPECT_TRUE(core.permissions.empty());
    ASSERT_TRUE(core.default_set);
    EXPECT_EQ(core.default_set->identifier, "default");
    EXPECT_EQ(core.default_set->permissions,
              (Strings{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                       "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                       "core:tray:default"}));
}

TEST(PermissionManifests, ModuleDefaultsAllowExactlyTheirGrantedCommands) {
    const auto manifests = build_permission_manifests();
    const shell::PermissionManifest& window = manifests.at("core:window");
    ASSERT_TRUE(window.default_set);
    ASSERT_EQ(window.default_set->permissions.size(), 28u);
    // Identifiers use hyphens and commands underscores, so each is looked up in one form and
    // compared in the other.
    const shell::Permission& toggle = window.permissions.at("allow-internal-toggle-maximize");
    EXPECT_EQ(toggle.allow, Strings{"internal_toggle_maximize"});
    EXPECT_EQ(window.permissions.at("deny-is-focused").deny, Strings{"is_focused"});
    // No permission exists under this identifier at all, which is more than being left out of the
    // default set.
    EXPECT_EQ(window.permissions.count("allow-set-title"), 0u);

    std::size_t allowed = 0;
    for (const auto& [name, manifest] : manifests) {
        // rfind with position 0 matches only at the start, so this is a prefix test. It passes
        // over "__app-acl__" and also "core", which has no colon.
        if (name.rfind("core:", 0) != 0) continue;
        // Asserted because default_set is dereferenced on the following lines.
        ASSERT_TRUE(manifest.default_set) << name;
        EXPECT_EQ(manifest.default_set->identifier, "default") << name;
        EXPECT_TRUE(manifest.permission_sets.empty()) << name;
        const std::vector<std::string>& members = manifest.default_set->permissions;
        // Each command in the default set has one allow and one deny permission, and the module
        // holds no others: the 28 members of core:window mean 56 permissions.
        EXPECT_EQ(manifest.permissions.size(), 2 * members.size()) << name;
        for (const std::string& id : members) {
            ASSERT_EQ(id.rfind("allow-", 0), 0u) << id;
            // at() throws for an unknown identifier, so a default set that names a permission the
            // module lacks fails the test as well.
            EXPECT_EQ(manifest.permissions.at(id).allow.size(), 1u) << id;
        }
        allowed += members.size();
    }
    // The sum over the nine modules. core:window accounts for 28 and the other eight share 64, so
    // adding or removing a default command in any module changes this number.
    EXPECT_EQ(allowed, 92u);
}

}  // namespace
}  // namespace lumor::app
