// The installer download: progress, and the hand-over on a real download directory (modes, refusals,
// sizes, verification and the start).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "src/update/download.hpp"
#include "src/update/download_dir.hpp"
#include "src/update/installer_signature.hpp"
#include "tests/unit/update_test_signer.hpp"

namespace lumor::update {
namespace {

// Each row is received, total and the expected percent. A total of 0 gives -1, for no known size.
// 1 of 8 is 12.5 and must give 13, and 101 of 200 is 50.5 and must give 51, where rounding halves
// to even would give 12 and 50. 300 of 200 stops at 100. The UINT64_MAX row would go wrong if
// received were multiplied by 100 in 64 bits.
TEST(UpdateProgress, PercentRoundsHalvesAwayAndCapsAt100) {
    const struct {
        std::uint64_t received, total;
        std::int32_t percent;
    } cases[] = {
        {0, 0, -1},       {5, 0, -1},     {1, 3, 33},      {2, 3, 67},      {199, 200, 100},
        {1, 200, 1},      {1, 400, 0},    {300, 200, 100}, {0, 200, 0},     {200, 200, 100},
        {1, 8, 13},       {101, 200, 51}, {UINT64_MAX, 1, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(update_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
}

// The whole text is compared, so a changed key order or an added space fails here, not just a
// changed value.
TEST(UpdateProgress, PayloadIsCompactInItsOrder) {
    EXPECT_EQ(to_json(make_update_progress(1, 3)).dump(), R"({"received":1,"total":3,"percent":33})");
    EXPECT_EQ(to_json(make_update_progress(7, 0)).dump(), R"({"received":7,"total":0,"percent":-1})");
    // The largest 64-bit count must come out digit for digit; passing through a double or a signed
    // type would change it.
    EXPECT_EQ(to_json(make_update_progress(UINT64_MAX, UINT64_MAX)).dump(),
              R"({"received":18446744073709551615,"total":18446744073709551615,"percent":100})");
}

namespace fs = std::filesystem;

// Gives an empty string for a file that cannot be opened, so a missing file and an empty one look
// the same here. It follows links.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces the content by default; pass std::ios::app to add to the end instead. A new file gets
// its mode from the umask.
void write_file(const fs::path& p, const std::string& content, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream out(p, std::ios::binary | mode);
    out << content;
}
// Uses lstat, so a link reports its own mode and not its target's. The mask 07777 keeps the sticky
// bit, which lets 01777 be told from 0777.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. After a failure the zeroed struct gives mode 0.
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}
// Encodes raw bytes into the text form that update_chunk takes.
std::string b64(std::string_view s) { return testing::base64(std::vector<std::uint8_t>(s.begin(), s.end())); }

// Every test gets its own TMPDIR and its own slot; the process's environment is put back after.
class UpdateDownload : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lumor-update-test-XXXXXX";
        // mkdtemp writes the final name over the X's, which is why the template is a local array
        // and not a string literal.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // The old value is copied before setenv, which may invalidate the pointer getenv gave. The
        // flag keeps an unset TMPDIR apart from one set to an empty string.
        const char* old = std::getenv("TMPDIR");
        if (old) old_tmpdir_ = old;
        had_tmpdir_ = old != nullptr;
        ::setenv("TMPDIR", root_.c_str(), 1);
        // A fixed umask makes the modes of files and folders the tests plant the same on every
        // machine.
        old_umask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(old_umask_);
        if (had_tmpdir_) ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        else ::unsetenv("TMPDIR");
        // With an error_code the clean-up does not throw. Owner rights are added to the root
        // first, so its entries can be removed even if a test took those rights away.
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    // Only computes the shared folder's path; nothing is created, so tests can plant their own
    // entry there before update_begin runs.
    fs::path dir() const { return root_ / "lumor-update"; }

    // Runs a whole hand-over of `content` in chunks of `chunk_size` bytes.
    fs::path hand_over(const std::string& name, const std::string& content, std::uint64_t total,
                       std::optional<std::vector<std::uint8_t>> sig, std::size_t chunk_size = 7) {
        // A failed step is recorded with EXPECT and the run goes on, since this function returns a
        // value. A caller then gets an empty path.
        auto path = update_begin(slot_, name, total, std::move(sig));
        EXPECT_TRUE(path) << (path ? "" : path.error());
        // Each piece is encoded on its own and sent in order. With the default size, the 10 bytes
        // of "first file" go as 7 and then 3. Empty content sends no chunk at all.
        for (std::size_t i = 0; i < content.size(); i += chunk_size) {
            auto p = update_chunk(slot_, b64(content.substr(i, chunk_size)));
            EXPECT_TRUE(p) << (p ? "" : p.error());
        }
        return path ? *path : fs::path();
    }

    // A program that records its start in `mark`, so a test can see whether anything ran.
    std::string recorder(const fs::path& mark) const {
        // The script writes its argument count and arguments, so the mark shows both that it ran
        // and how it was called.
        return "#!/bin/sh\necho \"started $# $*\" > '" + mark.string() + "'\n";
    }

    // The started program is detached and cannot be waited for, so this polls 100 times at 50 ms,
    // about 5 seconds in all. The shell creates the mark before echo fills it, hence the check for
    // content as well as existence.
    static bool appears(const fs::path& p) {
        for (int i = 0; i < 100; ++i) {
            if (fs::exists(p) && !read_file(p).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    fs::path root_;
    std::string old_tmpdir_;
    bool had_tmpdir_ = false;
    mode_t old_umask_ = 022;
    // GoogleTest builds a new fixture for each test, so a slot poisoned or filled in one test is
    // not seen by the next.
    UpdateSlot slot_;
    // Holds the key pair: its public key goes to update_install, and its signatures go in with
    // update_begin.
    testing::TestSigner signer_;
};

TEST_F(UpdateDownload, BeginMakesAPrivateDirectoryAndFileWhateverTheUmask) {
    // 0277 is the telling mask: it also takes the owner's write bit, so a plain create with 0700
    // and 0600 would leave 0500 and 0400. The modes checked below must hold regardless.
    for (mode_t mask : {0000, 0022, 0077, 0277}) {
        // Neither this folder nor its parent exists yet, so update_begin has to create the whole
        // path. The number in the name is decimal: 0277 becomes "m191".
        const fs::path tmp = root_ / ("m" + std::to_string(mask)) / "nested";
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::umask(mask);
        // Only the part after the last slash is kept as the file name.
        auto path = update_begin(slot_, "dir/Setup-1.deb", 42, std::nullopt);
        ::umask(022);
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(*path, tmp / "lumor-update" / "Setup-1.deb");
        EXPECT_EQ(mode_of(tmp / "lumor-update"), 0700u) << mask;
        EXPECT_EQ(mode_of(*path), 0600u) << mask;
        EXPECT_EQ(fs::file_size(*path), 0u);
        // Copies all fields out under the lock, so the checks below work on one consistent state.
        auto f = slot_.with_lock([](UpdateSlot::Fields& f) { return f; });
        ASSERT_TRUE(f);
        EXPECT_EQ(f->path, *path);
        EXPECT_EQ(f->total, 42u);
        EXPECT_EQ(f->received, 0u);
    }
}

TEST_F(UpdateDownload, BeginRefusesBadNamesBeforeTouchingAnything) {
    const struct {
        std::string filename, text;
    } cases[] = {
        {"dir/", BAD_INSTALLER_NAME},
        {"", BAD_INSTALLER_NAME},
        {"...", BAD_INSTALLER_NAME},
        {"\xC3\xA9\xC3\xA9", BAD_INSTALLER_NAME},
        {std::string(125, 'a') + ".deb", BAD_INSTALLER_NAME},
        {".exe", UNSUPPORTED_INSTALLER_KIND},
        {"x.rpm", UNSUPPORTED_INSTALLER_KIND},
        {"x.deb/", BAD_INSTALLER_NAME},
    };
    for (const auto& c : cases) {
        auto r = update_begin(slot_, c.filename, 0, std::nullopt);
        ASSERT_FALSE(r) << c.filename;
        EXPECT_EQ(r.error(), c.text) << c.filename;
    }
    // No folder and no path in the slot: the name is checked before the disk or the slot is
    // touched.
    EXPECT_FALSE(fs::exists(dir()));
    EXPECT_FALSE(slot_.with_lock([](UpdateSlot::Fields& f) { return f.path.has_value(); }).value());

    // 124 letters and ".deb" make 128 characters, the longest name accepted; the refused row above
    // has 129.
    auto at_limit = update_begin(slot_, std::string(124, 'a') + ".deb", 0, std::nullopt);
    ASSERT_TRUE(at_limit) << at_limit.error();
    // Backslashes separate folders too, and the trailing dot is dropped before the kind is judged.
    auto trimmed = update_begin(slot_, "C:\\x\\setup.exe.", 0, std::nullopt);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->filename(), "setup.exe");
}

TEST_F(UpdateDownload, BeginAgainEmptiesTheFileAndStartsOver) {
    const auto first = hand_over("a.deb", "first file", 0, std::nullopt);
    const auto path = hand_over("b.deb", "some bytes", 0, std::nullopt);
    EXPECT_EQ(read_file(path), "some bytes");
    ::chmod(path.c_str(), 0644);
    // The file was opened up to 0644 just before, so this also shows that a reused file gets its
    // private mode back, not only a new one.
    auto again = update_begin(slot_, "b.deb", 5, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(read_file(first), "first file");   // an earlier download stays as it was
    EXPECT_EQ(slot_.with_lock([](UpdateSlot::Fields& f) { return f.received; }).value(), 0u);
}

// Our own entry at the name that is not a private directory: refused, and left as found.
TEST_F(UpdateDownload, UnsafeDownloadDirectoryIsRefusedAndNothingIsWrittenThroughIt) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    struct Case {
        std::string name;
        std::function<void()> plant;
    };
    std::vector<Case> cases = {
        // A planted symbolic link, even to a directory of our own.
        {"a link", [&] { fs::create_directory_symlink(elsewhere, dir()); }},
        {"not a directory", [&] { write_file(dir(), "plain file"); }},
    };
    // Each mode lets the group or others write: 0720 only the group, 0703 only others. 01777 shows
    // that the sticky bit does not make up for it.
    for (mode_t mode : {0777, 0770, 0703, 0720, 01777}) {
        // The mode is captured by value because the loop variable is gone by the time plant runs.
        // The label shows it in decimal, so 0777 reads "mode 511".
        cases.push_back({"mode " + std::to_string(mode), [&, mode] {
                             // Created first and then changed with chmod, since the umask of 022
                             // would strip write bits from the mode at creation.
                             fs::create_directory(dir());
                             ::chmod(dir().c_str(), mode);
                         }});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir());
        c.plant();
        const auto mode_before = mode_of(dir());
        auto r = update_begin(slot_, "x.deb", 0, std::nullopt);
        EXPECT_FALSE(r);
        if (!r) {
            EXPECT_EQ(r.error(), DOWNLOAD_DIR_NOT_PRIVATE);
        }
        EXPECT_EQ(mode_of(dir()), mode_before);
        // symlink_status looks at the entry itself, so the planted link does not count as a
        // directory here; its target is checked separately below.
        if (fs::is_directory(fs::symlink_status(dir()))) {
            EXPECT_TRUE(fs::is_empty(dir()));
        }
        if (fs::is_regular_file(fs::symlink_status(dir()))) {
            EXPECT_EQ(read_file(dir()), "plain file");
        }
        EXPECT_TRUE(fs::is_empty(elsewhere));
        // Falling back to a per-user folder is for entries owned by someone else. A bad entry of
        // our own ends in a refusal, with no second folder made.
        EXPECT_FALSE(fs::exists(root_ / ("lumor-update-" + std::to_string(::geteuid()))));
    }
}

// 0755 marks the border with the modes refused above: others may list and read, but only the owner
// can write.
TEST_F(UpdateDownload, OwnDirectoryReadableByOthersButClosedToWritersIsUsed) {
    fs::create_directory(dir());
    ::chmod(dir().c_str(), 0755);
    auto r = update_begin(slot_, "x.deb", 0, std::nullopt);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, dir() / "x.deb");
    EXPECT_FALSE(slot_.poisoned());
}

// What another user (nobody) left at the shared name: this user's downloads go to a folder of its
// own beside it, under the same checks, and the other user's entry is never written.
TEST_F(UpdateDownload, AnotherUsersEntryAtTheSharedNameLeadsToAPerUserFolder) {
    // Stops the test early when not run as root, because every case below depends on changing an
    // entry's owner.
    ASSERT_EQ(::geteuid(), 0u) << "giving a directory to another user needs root";
    const uid_t nobody = 65534;
    const fs::path own = root_ / ("lumor-update-" + std::to_string(::geteuid()));
    const fs::path target = root_ / "target";
    fs::create_directory(target);
    ::chmod(target.c_str(), 0700);
    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"a private directory", [&] { fs::create_directory(dir()); ::chmod(dir().c_str(), 0700); }},
        {"a directory open to all", [&] { fs::create_directory(dir()); ::chmod(dir().c_str(), 01777); }},
        {"a link to a directory", [&] { fs::create_directory_symlink(target, dir()); }},
        {"a plain file", [&] { write_file(dir(), "theirs"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders go before each case, so a per-user folder left by the previous case cannot
        // hide a failure to create one. For a link, remove_all takes the link and not its target.
        fs::remove_all(dir());
        fs::remove_all(own);
        c.plant();
        // lchown changes the owner of the link itself; chown would follow it and give away the
        // target instead.
        ASSERT_EQ(::lchown(dir().c_str(), nobody, nobody), 0);
        const auto before = mode_of(dir());

        // The 12 bytes match the announced total and go as 7 and 5, so both update_begin and the
        // later chunks have to settle on the per-user folder.
        const auto path = hand_over("x.deb", "update bytes", 12, std::nullopt);
        EXPECT_EQ(path, own / "x.deb");
        EXPECT_EQ(read_file(path), "update bytes");
        EXPECT_EQ(mode_of(own), 0700u);
        EXPECT_EQ(mode_of(path), 0600u);
        // Theirs stays as it was, and nothing went through it.
        EXPECT_EQ(mode_of(dir()), before);
        if (fs::is_directory(fs::symlink_status(dir()))) {
            EXPECT_TRUE(fs::is_empty(dir()));
        }
        EXPECT_TRUE(fs::is_empty(target));
    }

    // The per-user folder is checked like the shared one: held by another user too, it is refused.
    fs::remove_all(own);
    // The shared name still holds the last case's plain file of the other user, so update_begin
    // goes on to this folder. Its mode is a correct 0700, which leaves the owner as the only
    // reason to refuse it.
    fs::create_directory(own);
    ::chmod(own.c_str(), 0700);
    ASSERT_EQ(::chown(own.c_str(), nobody, nobody), 0);
    auto r = update_begin(slot_, "y.deb", 0, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), DOWNLOAD_DIR_NOT_PRIVATE);
    EXPECT_TRUE(fs::is_empty(own));
    // ... and so is a link of another user in its place.
    fs::remove_all(own);
    fs::create_directory_symlink(target, own);
    ASSERT_EQ(::lchown(own.c_str(), nobody, nobody), 0);
    r = update_begin(slot_, "y.deb", 0, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), DOWNLOAD_DIR_NOT_PRIVATE);
    EXPECT_TRUE(fs::is_empty(target));
}

// Our own shared folder is kept while it is private, even when a per-user one exists.
TEST_F(UpdateDownload, OwnPrivateSharedFolderIsKept) {
    // The shared folder does not exist yet at this point, so update_begin must create it rather
    // than take the per-user one that is already there.
    const fs::path own = root_ / ("lumor-update-" + std::to_string(::geteuid()));
    fs::create_directory(own);
    ::chmod(own.c_str(), 0700);
    auto path = update_begin(slot_, "x.deb", 0, std::nullopt);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, dir() / "x.deb");
    EXPECT_TRUE(fs::is_empty(own));
}

TEST_F(UpdateDownload, PlantedLinkInPlaceOfTheFileIsNotFollowedByBegin) {
    const fs::path victim = root_ / "victim";
    write_file(victim, "keep me");
    // The folder passes the privacy check, so the refusal must come from opening the file itself.
    fs::create_directory(dir());
    ::chmod(dir().c_str(), 0700);
    fs::create_symlink(victim, dir() / "x.deb");
    auto r = update_begin(slot_, "x.deb", 0, std::nullopt);
    ASSERT_FALSE(r);
    // This is the system's ELOOP text on Linux, given when a link is met by an open that must not
    // follow it.
    EXPECT_EQ(r.error(), "Too many levels of symbolic links (os error 40)");
    // Following the link would have emptied this file, since update_begin truncates what it opens.
    EXPECT_EQ(read_file(victim), "keep me");
}

TEST_F(UpdateDownload, LinkPlantedAfterBeginIsNotFollowedByAChunk) {
    const fs::path victim = root_ / "victim";
    write_file(victim, "keep me");
    ASSERT_TRUE(update_begin(slot_, "x.deb", 0, std::nullopt));
    // The swap happens between the two calls. It matters because a chunk opens the file by its
    // path again, so the check made by update_begin does not cover it.
    fs::remove(dir() / "x.deb");
    fs::create_symlink(victim, dir() / "x.deb");
    auto c = update_chunk(slot_, b64("evil"));
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error(), "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(read_file(victim), "keep me");
}

TEST_F(UpdateDownload, ChunksAppendAndReportProgress) {
    // Without an earlier update_begin the slot has no path, and a chunk is refused.
    auto none = update_chunk(slot_, b64("x"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), NO_DOWNLOAD_IN_PROGRESS);

    const auto path = update_begin(slot_, "x.AppImage", 9, std::nullopt).value();
    auto p = update_chunk(slot_, b64("abc"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->received, 3u);
    EXPECT_EQ(p->total, 9u);
    EXPECT_EQ(p->percent, 33);

    // Refused text: nothing written, received unchanged.
    auto bad = update_chunk(slot_, "ZGVm-");
    // "ZGVm" alone would decode to "def", but the stray "-" makes the whole text invalid, and not
    // even the good part may be written.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), BAD_BASE64);
    EXPECT_EQ(read_file(path), "abc");

    // Empty text is valid and stands for zero bytes, so the call succeeds and the count stays at
    // 3.
    auto empty = update_chunk(slot_, "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->received, 3u);

    // A line break inside the text is skipped: the two halves decode to "def" and "ghi", which
    // takes the count from 3 to 9 of 9.
    p = update_chunk(slot_, "ZGVm\nZ2hp");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->received, 9u);
    EXPECT_EQ(p->percent, 100);
    EXPECT_EQ(read_file(path), "abcdefghi");

    // The file vanished: never created again here.
    fs::remove(path);
    auto gone = update_chunk(slot_, b64("x"));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(path));
    // The count moves only when the write succeeds; the failed chunk leaves it at 9.
    EXPECT_EQ(slot_.with_lock([](UpdateSlot::Fields& f) { return f.received; }).value(), 9u);
}

TEST_F(UpdateDownload, InstallChecksTheSizes) {
    // Takes the place of the real starter. Any call to it fails the test, so a refusal that comes
    // too late is noticed even if the error text is right.
    const auto never = [](const process::Command&) -> Expected<void> {
        ADD_FAILURE() << "nothing may start";
        return {};
    };
    const std::string key = signer_.public_key_base64();
    auto r = update_install(slot_, key, never);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), NO_DOWNLOAD_IN_PROGRESS);

    // Nothing received yet.
    const auto path = update_begin(slot_, "x.deb", 0, signer_.sign("")).value();
    // The signature given for the empty content is a valid one, so the refusal comes from the size
    // check and not from verification.
    EXPECT_EQ(update_install(slot_, key, never).error(), INCOMPLETE_DOWNLOAD);

    // The file on disk is longer than what was received.
    hand_over("x.deb", "12345", 0, signer_.sign("12345"));
    // The slot counts 5 bytes while the file now has 6.
    write_file(path, "6", std::ios::app);
    EXPECT_EQ(update_install(slot_, key, never).error(), INCOMPLETE_DOWNLOAD);

    // Gone altogether.
    fs::remove(path);
    EXPECT_EQ(update_install(slot_, key, never).error(), INCOMPLETE_DOWNLOAD);

    // Fewer bytes than announced, and more.
    hand_over("x.deb", "12345", 6, signer_.sign("12345"));
    // The file and the count agree on 5 bytes here, so the first size check passes and the
    // announced total of 6 is what fails. Below, 4 fails in the same way.
    EXPECT_EQ(update_install(slot_, key, never).error(), SIZE_MISMATCH);
    hand_over("x.deb", "12345", 4, signer_.sign("12345"));
    EXPECT_EQ(update_install(slot_, key, never).error(), SIZE_MISMATCH);
    // The folder for verified files is not made until the size checks have passed.
    EXPECT_FALSE(fs::exists(dir() / VERIFIED_DIR_NAME));
}

TEST_F(UpdateDownload, InstallStartsNothingThatFailsVerification) {
    const fs::path mark = root_ / "started";
    const std::string program = recorder(mark);
    const std::string key = signer_.public_key_base64();
    const testing::TestSigner stranger;
    std::string altered = program;
    // Replaces the closing quote just before the final newline. The length stays the same, so the
    // size checks pass and only the signature can reveal the change.
    altered[altered.size() - 2] = 'X';

    const struct {
        const char* what;
        std::optional<std::vector<std::uint8_t>> signature;
        std::string key;
        bool alter_after_last_chunk;
    } cases[] = {
        {"no signature", std::nullopt, key, false},
        {"someone else's signature", stranger.sign(program), key, false},
        {"signature of other bytes", signer_.sign(program + " "), key, false},
        {"no key configured", signer_.sign(program), "", false},
        {"a key that is not 32 bytes", signer_.sign(program), key.substr(0, 20), false},
        {"file altered on disk after the last chunk", signer_.sign(program), key, true},
    };
    for (const auto& c : cases) {
        const auto path = hand_over("x.AppImage", program, program.size(), c.signature);
        // Verification has to read the file as it now is on disk; judging the chunks as they
        // arrived would miss this change.
        if (c.alter_after_last_chunk) write_file(path, altered);
        auto r = update_install(slot_, c.key, process::spawn_detached);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), INSTALLER_FAILED_VERIFICATION) << c.what;
        // A refused file keeps its private mode and is not made executable.
        EXPECT_EQ(mode_of(path), 0600u) << c.what;
    }
    // A detached program would write its mark a little later, so its absence means something only
    // after a wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_FALSE(fs::exists(dir() / VERIFIED_DIR_NAME));
}

TEST_F(UpdateDownload, InstallStartsExactlyTheVerifiedBytes) {
    const fs::path mark = root_ / "started";
    const std::string program = recorder(mark);
    // A total of 0 announces no size, so install skips that comparison. The space in the name is
    // dropped, as the path below shows.
    const auto path = hand_over("My App.AppImage", program, 0, signer_.sign(program), 5);
    auto r = update_install(slot_, signer_.public_key_base64(), process::spawn_detached);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, dir() / VERIFIED_DIR_NAME / "MyApp.AppImage");
    // The started file is a separate copy in its own 0700 folder. The copy is executable, while
    // the download stays at 0600.
    EXPECT_EQ(mode_of(*r), 0755u);
    EXPECT_EQ(mode_of(dir() / VERIFIED_DIR_NAME), 0700u);
    EXPECT_EQ(read_file(*r), program);
    ASSERT_TRUE(appears(mark));
    // No arguments are passed: the count is 0, and the empty list leaves the space before the
    // newline.
    EXPECT_EQ(read_file(mark), "started 0 \n");

    // A new hand-over of the same name cannot reach the file that was started.
    ASSERT_TRUE(update_begin(slot_, "My App.AppImage", 0, std::nullopt));
    ASSERT_TRUE(update_chunk(slot_, b64("#!/bin/sh\necho evil\n")));
    // The new bytes went to the download folder, while the started copy lies in the verified
    // folder under the same name.
    EXPECT_EQ(read_file(*r), program);

    // The slot keeps its values after an install; a second install starts the installer again.
    const auto again = hand_over("My App.AppImage", program, program.size(), signer_.sign(program));
    // The first run's mark is removed, so only a second start can make it appear again.
    fs::remove(mark);
    auto r2 = update_install(slot_, signer_.public_key_base64(), process::spawn_detached);
    ASSERT_TRUE(r2) << r2.error();
    ASSERT_TRUE(appears(mark));
    auto f = slot_.with_lock([](UpdateSlot::Fields& f) { return f; }).value();
    // The slot still names the download, not the verified copy that install returned.
    EXPECT_EQ(f.path, again);
    EXPECT_EQ(f.received, program.size());
    EXPECT_EQ(f.total, program.size());
}

TEST_F(UpdateDownload, InstallerThatCannotStartIsReportedAndTheShellStays) {
    const std::string content = "MZ not really";
    const std::string key = signer_.public_key_base64();

    // Started as the file itself: a 0600 file is not executable here.
    hand_over("Setup.exe", content, 0, signer_.sign(content));
    auto r = update_install(slot_, key, process::spawn_detached);
    ASSERT_FALSE(r);
    // The start is detached, yet a failure to execute the file still comes back to the caller as
    // an error.
    EXPECT_EQ(r.error(), "Failed to start installer: Permission denied (os error 13)");

    // Handed to "xdg-open", which is not on the search path.
    const char* old_path = std::getenv("PATH");
    // Copied into a string before setenv, which may invalidate the pointer from getenv.
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (root_ / "empty-path").c_str(), 1);
    hand_over("x.deb", content, 0, signer_.sign(content));
    r = update_install(slot_, key, process::spawn_detached);
    ::setenv("PATH", saved.c_str(), 1);
    // PATH is put back before this check, because a failing ASSERT leaves the test at once and
    // would carry the broken PATH into later tests.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to start installer: No such file or directory (os error 2)");
    // A failed start leaves the count in the slot as it was.
    EXPECT_EQ(slot_.with_lock([](UpdateSlot::Fields& f) { return f.received; }).value(), content.size());
}

TEST_F(UpdateDownload, BrokenLockAnswersStatePoisonedAndChangesNothing) {
    const auto path = hand_over("x.deb", "abc", 0, std::nullopt);
    // An exception that leaves the callback passes through to the caller and marks the slot as
    // poisoned; the calls below then refuse to use it.
    EXPECT_THROW(slot_.with_lock([](UpdateSlot::Fields& f) -> int {
        f.received = 1;
        throw std::runtime_error("failed inside the lock");
    }),
                 std::runtime_error);
    EXPECT_TRUE(slot_.poisoned());

    auto c = update_chunk(slot_, b64("def"));
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error(), STATE_POISONED);
    // The chunk is refused before anything is written, so the file keeps the bytes it had.
    EXPECT_EQ(read_file(path), "abc");

    auto i = update_install(slot_, signer_.public_key_base64(), process::spawn_detached);
    ASSERT_FALSE(i);
    EXPECT_EQ(i.error(), STATE_POISONED);

    // begin makes its file before it takes the lock; the file stays, the slot does not change.
    auto b = update_begin(slot_, "y.deb", 0, std::nullopt);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error(), STATE_POISONED);
    EXPECT_TRUE(fs::exists(dir() / "y.deb"));
}

}  // namespace
}  // namespace lumor::update
