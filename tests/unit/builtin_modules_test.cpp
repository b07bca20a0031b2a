// The built-in modules behind "plugin:" keys, served without a window: the key split, names no
// module serves, the modules this shell does not have, the path module's arguments and answers,
// and listener ids.
#include "platform/shell/gtk/builtin_modules.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/shell/core/responder.hpp"

namespace lumor::shell {
namespace {

struct Answer {
    bool given = false;
    bool ok = false;
    std::string text;   // JSON text of the value, or of the error string
};

// Serves one call; `served` is what serve_builtin_command said, `answer` what the page would get
// while the call is still held (so an unserved call shows no answer).
struct Served {
    bool served;
    Answer answer;
};

Served serve(std::string command, Json body) {
    auto answer = std::make_shared<Answer>();
    Invoke call;
    call.command = std::move(command);
    call.body = std::move(body);
    call.responder = std::make_shared<Responder>([answer](bool ok, std::string text) {
        answer->given = true;
        answer->ok = ok;
        answer->text = std::move(text);
    });
    auto keep = call.responder;
    const bool served = serve_builtin_command(std::move(call));
    Served out{served, *answer};
    keep->answer(true, "null");   // settle the channel so its drop answers nothing
    return out;
}

TEST(BuiltinModules, SplitsKeysAtTheBar) {
    struct Case {
        const char* name;
        bool builtin;
        const char* module;
        const char* command;
    };
    const Case cases[] = {
        {"plugin:window|title", true, "window", "title"},
        {"plugin:event|listen|extra|more", true, "event", "listen"},
        {"plugin:window", true, "window", ""},
        {"plugin:window|", true, "window", ""},
        {"plugin:|x", true, "", "x"},
        {"plugin:", true, "", ""},
        {"Plugin:window|title", false, "", ""},
        {"lumor_window_ctl", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        const auto key = split_builtin_key(c.name);
        ASSERT_EQ(key.has_value(), c.builtin) << c.name;
        if (!key) continue;
        EXPECT_EQ(key->module, c.module) << c.name;
        EXPECT_EQ(key->command, c.command) << c.name;
    }
}

TEST(BuiltinModules, NamesNoModuleServesAreHandedBackUnanswered) {
    for (const char* name : {"plugin:nothing|x", "plugin:", "plugin:window", "plugin:window|", "plugin:|title",
                             "PLUGIN:window|title", "lumor_app_ready", "dovi_devtools", "plugin:Window|title"}) {
        const Served s = serve(name, Json::object());
        EXPECT_FALSE(s.served) << name;
        EXPECT_FALSE(s.answer.given) << name;
    }
}

TEST(BuiltinModules, ModulesThisShellDoesNotHaveSaySo) {
    for (const char* name : {"plugin:menu|new", "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:tray|new",
                             "plugin:image|from_bytes", "plugin:resources|close"}) {
        const Served s = serve(name, Json{{"rid", 1}});
        EXPECT_TRUE(s.served) << name;
        EXPECT_TRUE(s.answer.given) << name;
        EXPECT_FALSE(s.answer.ok) << name;
        EXPECT_EQ(s.answer.text, Json(std::string(name) + " is not supported by this shell").dump()) << name;
    }
}

TEST(BuiltinModules, PathCommandsReadTheirArgumentsAndAnswer) {
    struct Case {
        const char* command;
        const char* body;
        bool ok;
        Json answer;
    };
    const Case cases[] = {
        {"plugin:path|join", R"({"paths":["/a","b","../c"]})", true, "/a/c"},
        {"plugin:path|join", R"({"paths":[]})", true, "."},
        {"plugin:path|normalize", R"({"path":"/a//b/./c/.."})", true, "/a/b"},
        {"plugin:path|dirname", R"({"path":"/a/b/"})", true, "/a"},
        {"plugin:path|basename", R"({"path":"/a/b.txt","ext":".txt"})", true, "b"},
        {"plugin:path|basename", R"({"path":"/a/b.txt","ext":null})", true, "b.txt"},
        {"plugin:path|extname", R"({"path":"x.tar.gz"})", true, ".gz"},
        {"plugin:path|is_absolute", R"({"path":"/x"})", true, true},
        {"plugin:path|resolve", R"({"paths":["/r","s"]})", true, "/r/s"},
        {"plugin:path|join", R"({})", false,
         "invalid args `paths` for command `plugin:path|join`: command plugin:path|join missing required key paths"},
        {"plugin:path|join", R"({"paths":["a",2]})", false,
         "invalid args `paths` for command `plugin:path|join`: invalid type: an integer, expected a string"},
        {"plugin:path|dirname", R"({"path":7})", false,
         "invalid args `path` for command `plugin:path|dirname`: invalid type: an integer, expected a string"},
        {"plugin:path|basename", R"({"path":"a","ext":false})", false,
         "invalid args `ext` for command `plugin:path|basename`: invalid type: a boolean, expected a string"},
        {"plugin:path|is_absolute", R"(["/x"])", false,
         "invalid args `path` for command `plugin:path|is_absolute`: command plugin:path|is_absolute missing "
         "required key path"},
    };
    for (const Case& c : cases) {
        const Served s = serve(c.command, Json::parse(c.body));
        EXPECT_TRUE(s.served) << c.command << " " << c.body;
        ASSERT_TRUE(s.answer.given) << c.command << " " << c.body;
        EXPECT_EQ(s.answer.ok, c.ok) << c.command << " " << c.body;
        EXPECT_EQ(Json::parse(s.answer.text), c.answer) << c.command << " " << c.body;
    }
}

TEST(BuiltinModules, ListenerIdsAreDistinctAcrossThreads) {
    std::mutex mutex;
    std::set<std::uint64_t> ids;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const Served s = serve("plugin:event|listen", Json{{"event", "road/x"}});
                ASSERT_TRUE(s.answer.ok);
                const Json id = Json::parse(s.answer.text);
                ASSERT_TRUE(id.is_number_unsigned());
                std::lock_guard lock(mutex);
                ids.insert(id.get<std::uint64_t>());
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ids.size(), 8u * 500u);
    EXPECT_EQ(ids.count(0), 0u);
}

TEST(BuiltinModules, EventNamesKeepToThePlainAlphabet) {
    for (const char* name : {"a", "lumor://update-progress", "A-z_0:9/x"}) {
        EXPECT_TRUE(serve("plugin:event|listen", Json{{"event", name}}).answer.ok) << name;
    }
    for (const char* name : {"", "a b", "a'b", "a\"b", "a\\b", "a.b", "caf\xc3\xa9", "a\nb", "a<b>"}) {
        const Served s = serve("plugin:event|listen", Json{{"event", name}});
        EXPECT_FALSE(s.answer.ok) << name;
        EXPECT_EQ(Json::parse(s.answer.text),
                  "invalid args `event` for command `plugin:event|listen`: event names hold only letters, digits, "
                  "`-`, `/`, `:` and `_`")
            << name;
    }
}

}  // namespace
}  // namespace lumor::shell
