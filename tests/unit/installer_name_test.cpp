/*
 * Follows a downloaded installer's name from raw text to the command that starts it. Cleaning
 * reduces the name to a plain file name, the ending of that name gives the kind, and the kind
 * decides the program, its arguments and whether the file must be made executable. Cleaning does
 * not enforce the length limit; that is a separate comparison with INSTALLER_NAME_MAX.
 */
#include <string>

#include <gtest/gtest.h>

#include "src/update/installer_name.hpp"

namespace lumor::update {
namespace {

struct NameCase {
    std::string filename;
    std::string cleaned;
};

// Only what follows the last "/" or "\" is kept, then characters other than ASCII letters, digits,
// ".", "-" and "_" are dropped, and dots are stripped from both ends. A name can end up empty, as
// "dir/" and "...." do.
TEST(UpdateName, CleansToTheLastSegmentOfSafeCharacters) {
    const NameCase cases[] = {
        {"C:\\Users\\x\\Setup-2.0.EXE", "Setup-2.0.EXE"},
        {"../../x.deb", "x.deb"},
        {"my app (1).AppImage", "myapp1.AppImage"},
        {"dir/", ""},
        {"dir\\", ""},
        {".exe", "exe"},
        {"setup.exe.", "setup.exe"},
        {"...a.b...", "a.b"},
        {"....", ""},
        {"", ""},
        {"a/b\\c/d.msi", "d.msi"},
        {"\xC3\xA9t\xC3\xA9_1.deb", "t_1.deb"},          // non-ASCII letters dropped
        {"x\x01y\tz\n.deb", "xyz.deb"},                   // control characters dropped
        {"a+b=c~d!e@f#g$h%i^j&k*l.deb", "abcdefghijkl.deb"},
        {"setup . exe", "setup.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_installer_name(c.filename), c.cleaned) << c.filename;
}

TEST(UpdateName, LimitIs128BytesAfterCleaning) {
    const std::string at_limit = std::string(124, 'a') + ".deb";
    const std::string over = std::string(125, 'a') + ".deb";
    ASSERT_EQ(at_limit.size(), 128u);
    EXPECT_EQ(clean_installer_name(at_limit).size(), 128u);
    // 125 letters and ".deb" make 129 bytes, and all of them come back: a long name is not cut.
    EXPECT_EQ(clean_installer_name(over).size(), 129u);
    // Dropped characters do not count: 200 spaces and a 128-byte name are 128 bytes.
    EXPECT_EQ(clean_installer_name(std::string(200, ' ') + at_limit), at_limit);
    // Together the two checks fix the constant at exactly 128: it admits 128 bytes and not 129.
    EXPECT_LE(clean_installer_name(at_limit).size(), INSTALLER_NAME_MAX);
    EXPECT_GT(clean_installer_name(over).size(), INSTALLER_NAME_MAX);
}

TEST(UpdateKind, EndingsIgnoreAsciiCase) {
    // The dot belongs to the ending, so a bare "exe", which is what ".exe" is cleaned to, has no
    // kind.
    const struct {
        std::string name;
        std::optional<InstallerKind> kind;
    } cases[] = {
        {"Setup-2.0.EXE", InstallerKind::Exe},
        {"a.Msi", InstallerKind::Msi},
        {"myapp1.AppImage", InstallerKind::AppImage},
        {"x.APPIMAGE", InstallerKind::AppImage},
        {"x.deb", InstallerKind::Deb},
        {"exe", std::nullopt},
        {"x.rpm", std::nullopt},
        {"x.deb.txt", std::nullopt},
        {"x.debx", std::nullopt},
        {"x.appimage1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(installer_kind(c.name), c.kind) << c.name;
}

TEST(UpdateKind, StartTableByLastComponent) {
    const auto exe = installer_start("/t/lumor-update/verified/Setup.EXE");
    EXPECT_EQ(exe.command.program, "/t/lumor-update/verified/Setup.EXE");
    EXPECT_EQ(exe.command.args, (std::vector<std::string>{"/S", "/UPDATE", "/R"}));
    EXPECT_FALSE(exe.make_executable);

    const auto msi = installer_start("/t/a.msi");
    EXPECT_EQ(msi.command.program, "/t/a.msi");
    EXPECT_EQ(msi.command.args, (std::vector<std::string>{"/S", "/UPDATE", "/R"}));

    const auto app = installer_start("/t/x.AppImage");
    EXPECT_EQ(app.command.program, "/t/x.AppImage");
    EXPECT_TRUE(app.command.args.empty());
    EXPECT_TRUE(app.make_executable);

    // The second path has ".exe" in its directory, which must not count. A .deb is not run itself
    // but handed to xdg-open as its argument.
    for (const std::string path : {"/t/x.deb", "/t.exe/x.deb"}) {
        const auto deb = installer_start(path);
        EXPECT_EQ(deb.command.program, "xdg-open");
        EXPECT_EQ(deb.command.args, std::vector<std::string>{path});
        EXPECT_FALSE(deb.make_executable);
    }
    for (const auto& s : {exe, app}) {
        EXPECT_EQ(s.command.output, process::Output::Null);
    }
}

}  // namespace
}  // namespace lumor::update
