/*
 * Turns the fixed line and code values into text and writes them to standard error. Each
 * signin_log overload builds its message first and passes it to write_line, which adds the prefix
 * and the line feed. The code words serve beyond the log: the commands reject calls with them and
 * the sign-out mode prints them, so a changed word shows there too.
 */
#include "src/signin/signin_log.hpp"

#include <unistd.h>

#include <cerrno>

namespace lumor::signin {
namespace {

constexpr std::string_view PREFIX = "[lumor-signin] ";

void write_line(const std::string& message) {
    std::string line;
    line.reserve(PREFIX.size() + message.size() + 1);
    line += PREFIX;
    line += message;
    line += '\n';
    // One write per line, so that lines of several threads never interleave; a log that cannot
    // be written is no reason to fail a sign-in step.
    std::string_view rest = line;
    // Normally one pass. A short write continues with the remaining bytes, an interrupted one is
    // repeated, and any other failure drops the rest silently.
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

// The views point at string literals, so they stay valid for the life of the program.
std::string_view code_word(SigninCode code) {
    switch (code) {
        case SigninCode::No: return "no";
        case SigninCode::Worker: return "worker";
        case SigninCode::BadToken: return "bad-token";
        case SigninCode::BadTicket: return "bad-ticket";
        case SigninCode::Busy: return "busy";
        case SigninCode::Refused: return "refused";
        case SigninCode::Unavailable: return "unavailable";
        case SigninCode::BadReply: return "bad-reply";
        case SigninCode::NoVault: return "no-vault";
        case SigninCode::NoRecord: return "no-record";
        case SigninCode::Offline: return "offline";
    }
    // Reached only by a value outside the enumeration, as the switch covers every named code.
    return "worker";
}

std::string signin_message(SigninLine line) {
    switch (line) {
        case SigninLine::StartOff: return "start: off";
        case SigninLine::StartHandoff: return "start: shared session \u2192 ticket hand-off";
        case SigninLine::MintWritten: return "mint: shared record written";
        case SigninLine::AdoptWritten: return "adopt: shared record written";
        case SigninLine::ForgetRemoved: return "forget: record removed";
        case SigninLine::ForgetNoRecord: return "forget: no record";
        case SigninLine::ForgetHereClears: return "forget: this app clears its cookies now";
        case SigninLine::SignedOutElsewhere:
            return "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";
    }
    return {};
}

// StartOwnSignin with Busy, for example, gives "start: own sign-in (busy)"; the other lines end in
// the bare word, as in "mint: bad-token".
std::string signin_message(SigninCodeLine line, SigninCode code) {
    const std::string word(code_word(code));
    switch (line) {
        case SigninCodeLine::StartOwnSignin: return "start: own sign-in (" + word + ")";
        case SigninCodeLine::Mint: return "mint: " + word;
        case SigninCodeLine::Adopt: return "adopt: " + word;
        case SigninCodeLine::Forget: return "forget: " + word;
    }
    return {};
}

void signin_log(SigninLine line) { write_line(signin_message(line)); }

void signin_log(SigninCodeLine line, SigninCode code) { write_line(signin_message(line, code)); }

}  // namespace lumor::signin
