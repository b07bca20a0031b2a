// Path arithmetic of the built-in path module and the base directories it names.
#include "platform/shell/core/builtin_path.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace lumor::shell::path {
namespace {

using Strings = std::vector<std::string>;

TEST(BuiltinPath, Normalize) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "."},         {".", "."},         {"./", "./"},           {"/", "/"},
        {"//", "/"},       {"///a//b", "/a/b"}, {"/a//b/../c/.", "/a/c"}, {"a/b/", "a/b/"},
        {"a/..", "."},     {"a/../", "./"},    {"../a", "../a"},       {"../../a/../b", "../../b"},
        {"/../a", "/a"},   {"/a/b/../../..", "/"}, {"a/./b", "a/b"},   {".../a", ".../a"},
        {"a/..b/c", "a/..b/c"}, {"a/b/../../..", ".."}, {"/a/b/c/", "/a/b/c/"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize(in), out) << "'" << in << "'";
}

TEST(BuiltinPath, Join) {
    const std::pair<Strings, const char*> cases[] = {
        {{}, "."},
        {{"a", "b"}, "a/b"},
        {{"/a", "b/", "../c"}, "/a/c"},
        {{"", ""}, "."},
        {{"a", "", "b"}, "a/b"},
        {{"/", "a"}, "/a"},
        {{"a", "/b"}, "a/b"},
        {{"a", "b/"}, "a/b/"},
        {{"..", "a", "..", ".."}, "../.."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(join(in), out) << testing::PrintToString(in);
}

TEST(BuiltinPath, DirnameBasenameExtname) {
    struct Case {
        const char* path;
        const char* dir;
        const char* base;
        const char* ext;
    };
    const Case cases[] = {
        {"", ".", "", ""},
        {"/", "/", "", ""},
        {"//", "/", "", ""},
        {"/a", "/", "a", ""},
        {"/a/", "/", "a", ""},
        {"a", ".", "a", ""},
        {"a/", ".", "a", ""},
        {"/a/b", "/a", "b", ""},
        {"/a/b/", "/a", "b", ""},
        {"a//b", "a", "b", ""},
        {"/a//b", "/a", "b", ""},
        {"/a/b.txt", "/a", "b.txt", ".txt"},
        {"/a/b.tar.gz", "/a", "b.tar.gz", ".gz"},
        {"/a/.bashrc", "/a", ".bashrc", ""},
        {"/a/b.", "/a", "b.", "."},
        {"/x.y/z", "/x.y", "z", ""},
        {"a.txt/", ".", "a.txt", ".txt"},
        {"..", ".", "..", ""},
        {"/a/..", "/a", "..", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dirname(c.path), c.dir) << "'" << c.path << "'";
        EXPECT_EQ(basename(c.path), c.base) << "'" << c.path << "'";
        EXPECT_EQ(extname(c.path), c.ext) << "'" << c.path << "'";
    }
}

TEST(BuiltinPath, BasenameCutsAMatchingExtensionOnly) {
    struct Case {
        const char* path;
        const char* ext;
        const char* base;
    };
    const Case cases[] = {
        {"/a/b.txt", ".txt", "b"},   {"/a/b.txt", "txt", "b."},   {"/a/.txt", ".txt", ".txt"},
        {"/a/b.txt", ".md", "b.txt"}, {"/a/b.tar.gz", ".gz", "b.tar"}, {"/a/b.txt/", ".txt", "b"},
        {"b", "b", "b"},             {"/a/b.txt", "", "b.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(basename(c.path, c.ext), c.base) << c.path << " " << c.ext;
}

TEST(BuiltinPath, IsAbsolute) {
    EXPECT_TRUE(is_absolute("/"));
    EXPECT_TRUE(is_absolute("/a/../b"));
    EXPECT_FALSE(is_absolute(""));
    EXPECT_FALSE(is_absolute("a/b"));
    EXPECT_FALSE(is_absolute("./a"));
    EXPECT_FALSE(is_absolute("~/a"));
}

TEST(BuiltinPath, ResolveFromTheRightUntilAbsolute) {
    const std::pair<Strings, const char*> cases[] = {
        {{}, "/w/d"},
        {{""}, "/w/d"},
        {{"a"}, "/w/d/a"},
        {{"a/"}, "/w/d/a"},
        {{"/a", "b"}, "/a/b"},
        {{"/a", "/b", "c"}, "/b/c"},
        {{"/a/b/"}, "/a/b"},
        {{"..", ".."}, "/"},
        {{"..", "..", "..", "x"}, "/x"},
        {{"/a", "", "b/./c/.."}, "/a/b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(resolve(in, "/w/d"), out) << testing::PrintToString(in);
}

TEST(BuiltinPath, JoinInsideKeepsToTheDirectory) {
    struct Case {
        const char* relative;
        const char* out;   // nullptr: refused with `why`
        const char* why;
    };
    const char* absolute = "the path must be relative to the directory";
    const char* climbs = "the path must stay inside the directory";
    const Case cases[] = {
        {"a", "/d/e/a", nullptr},
        {"a/b/", "/d/e/a/b", nullptr},
        {"a/../b", "/d/e/b", nullptr},
        {"./a//b", "/d/e/a/b", nullptr},
        {".", "/d/e", nullptr},
        {"a/..", "/d/e", nullptr},
        {"..a", "/d/e/..a", nullptr},
        {"..", nullptr, climbs},
        {"../x", nullptr, climbs},
        {"a/../../x", nullptr, climbs},
        {"/etc", nullptr, absolute},
        {"//x", nullptr, absolute},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto out = join_inside("/d/e", c.relative, why);
        if (c.out) {
            EXPECT_EQ(out, std::optional<std::string>(c.out)) << c.relative;
        } else {
            EXPECT_FALSE(out) << c.relative;
            EXPECT_EQ(why, c.why) << c.relative;
        }
    }
}

// The environment the directory tests see.
std::map<std::string, std::string> environment;

std::optional<std::string> fake_env(const char* name) {
    const auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
}

TEST(BuiltinPath, BaseDirectories) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* name;
        const char* dir;   // nullptr: not known
        const char* why;
    };
    const std::map<std::string, std::string> home = {{"HOME", "/h"}};
    const std::map<std::string, std::string> xdg = {{"HOME", "/h"},
                                                    {"XDG_CACHE_HOME", "/c"},
                                                    {"XDG_CONFIG_HOME", "/g/"},
                                                    {"XDG_DATA_HOME", "/d"},
                                                    {"XDG_STATE_HOME", "/s"},
                                                    {"XDG_RUNTIME_DIR", "/run/u"},
                                                    {"TMPDIR", "/t"}};
    // Relative values do not count.
    const std::map<std::string, std::string> relative = {{"HOME", "/h"},
                                                         {"XDG_CACHE_HOME", "c"},
                                                         {"XDG_CONFIG_HOME", "./g"},
                                                         {"XDG_RUNTIME_DIR", "run"},
                                                         {"TMPDIR", ""}};
    const char* unknown = "unknown directory";
    const char* no_home = "the home directory is not known: HOME is not set";
    const char* no_runtime = "the runtime directory is not known: XDG_RUNTIME_DIR is not set";
    const Case cases[] = {
        {home, "home", "/h", nullptr},
        {home, "cache", "/h/.cache", nullptr},
        {home, "config", "/h/.config", nullptr},
        {home, "data", "/h/.local/share", nullptr},
        {home, "state", "/h/.local/state", nullptr},
        {home, "temp", "/tmp", nullptr},
        {home, "runtime", nullptr, no_runtime},
        {home, "app_cache", "/h/.cache/id.x", nullptr},
        {home, "app_config", "/h/.config/id.x", nullptr},
        {home, "app_data", "/h/.local/share/id.x", nullptr},
        {home, "app_log", "/h/.local/state/id.x/logs", nullptr},
        {xdg, "cache", "/c", nullptr},
        {xdg, "config", "/g", nullptr},
        {xdg, "data", "/d", nullptr},
        {xdg, "state", "/s", nullptr},
        {xdg, "runtime", "/run/u", nullptr},
        {xdg, "temp", "/t", nullptr},
        {xdg, "app_config", "/g/id.x", nullptr},
        {xdg, "app_log", "/s/id.x/logs", nullptr},
        {relative, "cache", "/h/.cache", nullptr},
        {relative, "config", "/h/.config", nullptr},
        {relative, "runtime", nullptr, no_runtime},
        {relative, "temp", "/tmp", nullptr},
        {{}, "home", nullptr, no_home},
        {{}, "config", nullptr, no_home},
        {{{"HOME", "h"}}, "home", nullptr, no_home},
        {{}, "temp", "/tmp", nullptr},
        {xdg, "desktop", nullptr, unknown},
        {xdg, "Config", nullptr, unknown},
        {xdg, "", nullptr, unknown},
        {xdg, "app_", nullptr, unknown},
        {xdg, "app_home", nullptr, unknown},
        {xdg, "app_temp", nullptr, unknown},
        {xdg, "app_runtime", nullptr, unknown},
        {xdg, "app_state", nullptr, unknown},
        {xdg, "log", nullptr, unknown},
    };
    for (const Case& c : cases) {
        environment = c.env;
        std::string why;
        const auto dir = base_directory(c.name, "id.x", {fake_env}, why);
        if (c.dir) {
            EXPECT_EQ(dir, std::optional<std::string>(c.dir)) << c.name;
        } else {
            EXPECT_FALSE(dir) << c.name << " gave " << dir.value_or("");
            EXPECT_EQ(why, c.why) << c.name;
        }
    }
}

TEST(BuiltinPath, AnIdentifierThatIsNoDirectoryNameIsRefused) {
    environment = {{"HOME", "/h"}};
    for (const char* id : {"", ".", "..", "a/b", "../x"}) {
        std::string why;
        EXPECT_FALSE(base_directory("app_data", id, {fake_env}, why)) << "'" << id << "'";
        EXPECT_EQ(why, "the application identifier cannot name a directory");
    }
    std::string why;
    EXPECT_EQ(base_directory("data", "a/b", {fake_env}, why), std::optional<std::string>("/h/.local/share"));
}

}  // namespace
}  // namespace lumor::shell::path
