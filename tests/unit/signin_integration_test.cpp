/*
 * Runs three groups of checks on the sign-in code: the environment switch, the kinds and words of
 * errors, and the exact bytes written to the log. The switch test sets a variable for one case at
 * a time through a scoped object. The log test points standard error at a temporary file while a
 * callback runs and compares what landed there. Both change state of the whole process, so nothing
 * else may use the variable or standard error meanwhile.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/signin/shared_signin.hpp"
#include "src/signin/signin_log.hpp"

namespace lumor::signin {
namespace {

// Leaving the scope unsets the variable and does not bring back a value that was there before.
class SwitchValue {
public:
    explicit SwitchValue(const std::optional<std::string>& value) {
        if (value) {
            ::setenv("LUMOR_SHARED_SIGNIN", value->c_str(), 1);
        } else {
            ::unsetenv("LUMOR_SHARED_SIGNIN");
        }
    }
    ~SwitchValue() { ::unsetenv("LUMOR_SHARED_SIGNIN"); }
};

TEST(SharedSigninSwitch, OnlyAZeroTurnsItOff) {
    const struct {
        std::optional<std::string> value;
        bool on;
    } cases[] = {
        {std::nullopt, true},
        {"0", false},
        {" 0\n", false},
        {"\t0 ", false},
        {"\u00a00\u2003", false},  // Unicode white space is trimmed too
        {"", true},
        {"00", true},
        {"0.0", true},
        {"false", true},
        {"off", true},
        {"no", true},
        {"1", true},
        {"0x", true},
        {"\xff" "0", true},        // not UTF-8: on
        {"0\xc3", true},
    };
    for (const auto& c : cases) {
        // Built anew in each pass, so the unset case does not see the value of the case before it.
        SwitchValue set(c.value);
        EXPECT_EQ(shared_signin_enabled(), c.on) << (c.value ? "\"" + *c.value + "\"" : "(unset)");
    }
}

// Five of the errors share the kind Message and differ only in their word.
TEST(SigninErrorWords, KindsAndPlatformFailures) {
    const struct {
        SigninError error;
        SigninError::Kind kind;
        const char* word;
    } cases[] = {
        {SigninError::busy(), SigninError::Kind::Busy, "busy"},
        {SigninError::refused(), SigninError::Kind::Refused, "refused"},
        {SigninError::no_vault(), SigninError::Kind::NoVault, "no-vault"},
        {SigninError::bad_token(), SigninError::Kind::Message, "bad-token"},
        {SigninError::bad_ticket(), SigninError::Kind::Message, "bad-ticket"},
        {SigninError::from_reply(signin::ReplyError::Refused), SigninError::Kind::Refused, "refused"},
        {SigninError::from_reply(signin::ReplyError::Unavailable), SigninError::Kind::Message, "unavailable"},
        {SigninError::from_reply(signin::ReplyError::BadReply), SigninError::Kind::Message, "bad-reply"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.word;
        EXPECT_EQ(c.error.word(), c.word);
    }
}

// What reaches standard error while `fn` runs.
template <class F>
std::string captured_stderr(F fn) {
    // Text still buffered from before must go to the real standard error, not into the file.
    std::fflush(stderr);
    char path[] = "/tmp/signin-log-XXXXXX";
    const int fd = ::mkstemp(path);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    fn();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    // The duplicated descriptor shares its offset with fd, which now stands after the written
    // text; without the seek to 0 the loop would read nothing.
    char buf[512];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    ::unlink(path);
    return text;
}

TEST(SigninLog, EachLineIsOneWriteWithPrefixAndLineFeed) {
    EXPECT_EQ(captured_stderr([] { signin_log(SigninLine::StartHandoff); }),
              "[lumor-signin] start: shared session \u2192 ticket hand-off\n");
    EXPECT_EQ(captured_stderr([] { signin_log(SigninCodeLine::StartOwnSignin, SigninCode::NoRecord); }),
              "[lumor-signin] start: own sign-in (no-record)\n");
    EXPECT_EQ(captured_stderr([] {
                  signin_log(SigninCodeLine::Mint, SigninCode::BadReply);
                  signin_log(SigninLine::SignedOutElsewhere);
              }),
              "[lumor-signin] mint: bad-reply\n"
              "[lumor-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n");
}

}  // namespace
}  // namespace lumor::signin
