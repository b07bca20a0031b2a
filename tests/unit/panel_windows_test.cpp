// Panel-window addresses, labels, sizes and settings.
#include "src/window/panel_windows.hpp"

#include <string>

#include <gtest/gtest.h>

#include "lumor/config.hpp"
#include "src/window/init_script.hpp"
#include "src/window/own_page.hpp"

namespace lumor::window {
namespace {

const std::string ORIGIN = config::PLATFORM_ORIGIN;                         // https://app.lumor.example
// Adding 3 steps over "://", which leaves the bare host name.
const std::string HOST = ORIGIN.substr(ORIGIN.find("://") + 3);

TEST(PanelAddressTest, AdmitsOnlyHttpsOnThePlatformHost) {
    struct Case {
        std::string address;
        // nullopt means the address is admitted, and href is compared only then.
        std::optional<AddressRefusal> refusal;
        std::string href;   // the normalised address when admitted
    };
    const Case cases[] = {
        {ORIGIN + "/app/corvanta", std::nullopt, ORIGIN + "/app/corvanta"},
        {"HTTPS://" + HOST + "/x?y#z", std::nullopt, ORIGIN + "/x?y#z"},
        {"https://user@" + HOST + ":8443/p", std::nullopt, "https://user@" + HOST + ":8443/p"},
        {"https://APP.Lumor.Example/Up", std::nullopt, "https://app.lumor.example/Up"},
        {"http://" + HOST + "/app/corvanta", AddressRefusal::ForeignHost, ""},
        {"wss://" + HOST + "/", AddressRefusal::ForeignHost, ""},
        {"https://other.example/", AddressRefusal::ForeignHost, ""},
        {"https://www.lumor.example/", AddressRefusal::ForeignHost, ""},
        {"https://lumor.example/", AddressRefusal::ForeignHost, ""},
        {"https://" + HOST + ".evil.test/", AddressRefusal::ForeignHost, ""},
        {"data:text/html,hi", AddressRefusal::ForeignHost, ""},
        {"/app/corvanta", AddressRefusal::BadAddress, ""},
        {"app/corvanta", AddressRefusal::BadAddress, ""},
        {"corvanta", AddressRefusal::BadAddress, ""},
        {"", AddressRefusal::BadAddress, ""},
        {"https://", AddressRefusal::BadAddress, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto result = panel_address_test(c.address);
        if (c.refusal) {
            // ASSERT leaves the test here, so error() is not read from a result that holds an
            // address.
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.refusal);
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->href(), c.href);
        }
    }
}

TEST(CleanWindowLabel, KeepsAsciiWordCharactersUpTo48) {
    const std::string sixty(60, 'a');
    struct Case {
        std::optional<std::string> requested;
        std::string label;
    };
    // Characters are filtered first, then capped at 48, and the default stands in when nothing is
    // left. With 48 dots before "abc", capping first would leave only dots and so the default
    // label; filtering first gives "abc". The row with the null byte passes a length of 5, since a
    // plain literal would end at "ma".
    const Case cases[] = {
        {std::nullopt, "lumor-game"},
        {"", "lumor-game"},
        {"private-x", "private-x"},
        {"lumor-tolvane-Panel_2", "lumor-tolvane-Panel_2"},
        {sixty, std::string(48, 'a')},
        {"a b.c/d\te", "abcde"},
        {"لومور", "lumor-game"},
        {"کا-x١", "-x"},                      // Persian letters and digits are dropped
        {". / ", "lumor-game"},
        {std::string(48, '.') + "abc", "abc"},   // only kept characters count towards 48
        {std::string(47, 'b') + "cd", std::string(47, 'b') + "c"},
        {std::string("ma\0in", 5), "main"},
        {"main", "main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested.value_or("(none)"));
        EXPECT_EQ(clean_window_label(c.requested), c.label);
    }
}

TEST(PanelWindowSize, DefaultsAndBounds) {
    struct Case {
        std::optional<double> w, h;
        double width, height;
    };
    // Width is held to 480 to 7680 and height to 360 to 4320, each by itself, with 1280 and 800
    // when absent. Zero is a given value and not an absent one: {-5, 0} becomes 480 by 360, while
    // {nullopt, 500} becomes 1280 by 500.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 1280, 800},
        {100, 99999, 480, 4320},
        {-5, 0, 480, 360},
        {9000, 5000, 7680, 4320},
        {1000.5, 700.25, 1000.5, 700.25},
        {480, 360, 480, 360},
        {std::nullopt, 500, 1280, 500},
    };
    for (const Case& c : cases) {
        const PanelSize s = panel_window_size(c.w, c.h);
        // Exact comparison of doubles works here because the values in the table, 1000.5 and
        // 700.25 included, have exact binary forms.
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
    }
}

TEST(PanelWindowConfig, SettingsOfANewPanelWindow) {
    const auto address = panel_address_test(ORIGIN + "/app/other?x=1");
    ASSERT_TRUE(address);
    // The config is built from the result of panel_address_test and not from raw text, so an
    // address has passed the host check before a window gets it.
    const shell::WindowConfig config = panel_window_config(*address, "private-x", std::nullopt, {900, 700});
    EXPECT_EQ(config.label, "private-x");
    EXPECT_EQ(config.title, "لومور");
    EXPECT_EQ(config.url, ORIGIN + "/app/other?x=1");
    EXPECT_EQ(config.width, 900);
    EXPECT_EQ(config.height, 700);
    EXPECT_TRUE(config.focused);
    EXPECT_TRUE(config.visible);
    EXPECT_FALSE(config.maximized);
    EXPECT_FALSE(config.centered);
    EXPECT_TRUE(config.resizable);
    EXPECT_TRUE(config.decorations);
    EXPECT_FALSE(config.min_width);
    EXPECT_FALSE(config.min_height);
    // The built-in start address, whatever the window opens, and no boot language.
    ASSERT_EQ(config.init_scripts.size(), 1u);
    EXPECT_EQ(config.init_scripts[0], compose_init_script(START_ADDRESS, std::nullopt));
    // rfind with position 0 can match only at the very start, so this checks that the panel
    // address is the first line of the script.
    EXPECT_EQ(config.init_scripts[0].rfind("window.__LM_PANEL_URL=\"" + START_ADDRESS + "\";\n", 0), 0u);
    EXPECT_EQ(config.init_scripts[0].find("__LM_BOOT_LANG="), std::string::npos);

    // An empty title is kept as given; only an absent one is replaced by the default name.
    EXPECT_EQ(panel_window_config(*address, "x", std::string(), {900, 700}).title, "");
    EXPECT_EQ(panel_window_config(*address, "x", std::string("Tolvane"), {900, 700}).title, "Tolvane");
}

}  // namespace
}  // namespace lumor::window
