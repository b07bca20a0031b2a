// The one writer of "[lumor-signin] " lines on standard error. It takes only the fixed lines and
// codes below, never text: so no argument, token, ticket, user id, address or anything the
// platform or the secret store sent can end up in the log.
#pragma once

#include <string>
#include <string_view>

namespace lumor::signin {

// The short codes of the sign-in integration.
enum class SigninCode {
    No,           // not the own page
    Worker,       // a blocking job ended without an answer
    BadToken,
    BadTicket,
    Busy,
    Refused,
    Unavailable,
    BadReply,
    NoVault,
    NoRecord,     // start-up only
    Offline,      // start-up only
};

std::string_view code_word(SigninCode code);

// Lines without a variable part.
enum class SigninLine {
    StartOff,             // "start: off"
    StartHandoff,         // "start: shared session → ticket hand-off"
    MintWritten,          // "mint: shared record written"
    AdoptWritten,         // "adopt: shared record written"
    ForgetRemoved,        // "forget: record removed"
    ForgetNoRecord,       // "forget: no record"
    ForgetHereClears,     // "forget: this app clears its cookies now"
    SignedOutElsewhere,   // "signed out elsewhere: clearing this app's cookies and showing the sign-in wall"
};

// Lines that end in a code.
enum class SigninCodeLine {
    StartOwnSignin,   // "start: own sign-in (" code ")"
    Mint,             // "mint: " code
    Adopt,            // "adopt: " code
    Forget,           // "forget: " code
};

// The message of a line, without the prefix and the line feed.
std::string signin_message(SigninLine line);
std::string signin_message(SigninCodeLine line, SigninCode code);

// Writes "[lumor-signin] ", the message and a line feed to standard error in one write.
void signin_log(SigninLine line);
void signin_log(SigninCodeLine line, SigninCode code);

}  // namespace lumor::signin
