// The four platform sign-in calls against the stand-in platform over real HTTPS (the sandbox's
// test CA), with its scripted answers and its record of every request received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lumor/config.hpp"
#include "shared-signin/src/net/reply.hpp"
#include "shared-signin/src/net/signin_calls.hpp"
#include "shared-signin/src/net/signin_client.hpp"
#include "shared-signin/src/net/signin_context.hpp"

namespace lumor::signin {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string ORIGIN = config::PLATFORM_ORIGIN;
// Exactly 16 bytes, a length the ticket call accepts; TicketAnswers shows that 15 bytes are
// refused.
const std::string TICKET16 = "0123456789abcdef";

// The stand-in platform's control API (plain HTTP on loopback).
class Platform {
public:
    // The control requests go through a client of their own with default settings, so they do not
    // touch the client under test.
    Platform() : client_(*http::Client::create({})) {
        // Without the variable the base stays empty, available() is false, and SetUp fails the
        // test before any request goes out.
        const char* ctl = std::getenv("LUMOR_E2E_CTL");
        base_ = ctl ? ctl : "";
    }
    bool available() const { return !base_.empty(); }

    // Sends one control request and parses the answer. A null body means a plain request without
    // JSON. Failures are recorded with EXPECT, which does not stop the test, so the caller still
    // gets a value: null when sending or reading fails, a discarded value when the text is not
    // JSON.
    json call(const std::string& method, const std::string& path, const json& body = nullptr) {
        http::Request request;
        if (body.is_null()) {
            request.method = method;
            request.url = base_ + path;
        } else {
            request = *http::json_request(method, base_ + path, body);
        }
        auto response = client_.send(request);
        EXPECT_TRUE(response) << response.error();
        if (!response) return nullptr;
        auto text = response->read_body();
        EXPECT_TRUE(text);
        // The false argument turns off exceptions, so text that does not parse gives a discarded
        // value instead of a throw.
        return text ? json::parse(*text, nullptr, false) : json();
    }
    // SetUp calls this before each test, because the tests count requests per path and expect to
    // start from none.
    void reset() { call("POST", "/reset"); }
    void script(json s) { call("POST", "/script", s); }
    // Requests to `path` so far (waiting up to 5 s for `count` of them).
    json requests(const std::string& path, int count = 1) {
        return call("GET", "/requests?path=" + path + "&count=" + std::to_string(count) + "&timeout=5");
    }
    // For checks that nothing arrived: it names no count and no time-out, as waiting for a request
    // that should not come would only cost time.
    json requests_now(const std::string& path) { return call("GET", "/requests?path=" + path); }

private:
    http::Client client_;
    std::string base_;
};

// A JSON answer of the stand-in platform.
json answer(int status, std::string body, json extra = json::object()) {
    json s = {{"status", status}, {"body", std::move(body)}, {"headers", {{"Content-Type", "application/json"}}}};
    s.update(extra);
    return s;
}

// Keeps the headers as a list of pairs, so their order and any repeated name survive.
std::vector<std::pair<std::string, std::string>> headers_of(const json& request) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& h : request["headers"]) out.emplace_back(h[0], h[1]);
    return out;
}

// Gives the value of the first header with this name. Only the received names are lowered, so the
// name passed in must already be in lower case: "User-Agent" would find nothing.
std::optional<std::string> header(const json& request, std::string name) {
    for (const auto& [k, v] : headers_of(request)) {
        std::string lk = k;
        // The cast matters because tolower is undefined for negative values, which a plain char
        // above 0x7F may have.
        for (auto& c : lk) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lk == name) return v;
    }
    return std::nullopt;
}

// Lower-case names as a set, for comparing against the exact list a request may carry. A header
// sent twice appears once, so this catches extra names but not repeats.
std::set<std::string> header_names(const json& request) {
    std::set<std::string> names;
    for (const auto& [k, v] : headers_of(request)) {
        std::string lk = k;
        for (auto& c : lk) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.insert(lk);
    }
    return names;
}

// GoogleTest builds a new fixture for each test, so neither the client nor its connections carry
// over from one test to the next.
class SigninCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a run without the platform
        // fails here plainly instead of passing unnoticed.
        if (!platform_.available()) GTEST_FAIL() << "needs the stand-in platform (run in the sandbox)";
        platform_.reset();
    }
    Platform platform_;
    http::Client client_ = signin_http_client();
};

// Text for assertion messages; it reads error() only when there is no value.
const char* name(const Expected<std::string, ReplyError>& r) { return r ? "ok" : reply_error_name(r.error()); }

TEST_F(SigninCalls, TicketRequestBytes) {
    // The raw string ends inside the open quote of the value, the ticket is spliced in, and the
    // next piece closes it: {"ticket":"0123456789abcdef"}.
    json script = answer(200, R"({"ticket":")" + TICKET16 + R"("})");
    script["path"] = TICKET_PATH;
    platform_.script(script);
    // The token holds dots, slashes, plus and equals signs to show that it reaches the header as
    // given, without any encoding.
    auto ticket = request_ticket(client_, "access-token.A/b+c=");
    ASSERT_TRUE(ticket) << name(ticket);
    EXPECT_EQ(*ticket, TICKET16);

    const json seen = platform_.requests(TICKET_PATH);
    ASSERT_EQ(seen.size(), 1u);
    const json& r = seen[0];
    EXPECT_EQ(r["method"], "POST");
    EXPECT_EQ(r["scheme"], "https");
    EXPECT_EQ(r["host"], "app.lumor.example");
    EXPECT_EQ(r["target"], TICKET_PATH);
    EXPECT_EQ(r["body"], R"({"panel":"dovi-desktop"})");
    EXPECT_EQ(header(r, "user-agent"), "LumorDesktop-Signin/0.1.0");
    EXPECT_EQ(header(r, "authorization"), "Bearer access-token.A/b+c=");
    EXPECT_EQ(header(r, "content-type"), "application/json");
    EXPECT_EQ(header(r, "accept"), "*/*");
    // The body {"panel":"dovi-desktop"} is 24 bytes: 2 braces, 7 for the quoted name, 1 colon and
    // 14 for the quoted value.
    EXPECT_EQ(header(r, "content-length"), "24");
    // The set must match exactly, so a header added by the HTTP library, such as Accept-Encoding,
    // fails the test as much as a missing one.
    EXPECT_EQ(header_names(r),
              (std::set<std::string>{"host", "user-agent", "accept", "authorization", "content-type", "content-length"}));
}

// Scripts all three answers first, makes the three calls, then reads back what arrived on each
// path. None of these calls may carry an Authorization header: their credential travels in the
// body.
TEST_F(SigninCalls, OtherRequestsBytesAndNoAuthorization) {
    platform_.script({{"path", CLIENT_SESSION_PATH}, {"status", 200},
                      {"body", R"({"user":{"id":"u1"},"token":"at","refreshToken":"rt"})"}});
    platform_.script({{"path", REFRESH_PATH}, {"status", 200}, {"body", R"({"token":"at2","refreshToken":"rt2"})"}});
    platform_.script({{"path", LOGOUT_PATH}, {"status", 204}});

    auto session = create_client_session(client_, "tick\"et\\");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user_id, "u1");
    EXPECT_EQ(session->access_token, "at");
    EXPECT_EQ(session->refresh_token, "rt");
    auto refreshed = refresh_session(client_, "refresh-1");
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->access_token, "at2");
    EXPECT_EQ(refreshed->refresh_token, "rt2");
    logout_everywhere(client_, "refresh-2");

    struct Case {
        const char* path;
        std::string body;
    };
    // Bodies are compared as text, not as parsed JSON, so member order and spacing count as well.
    const Case cases[] = {
        {CLIENT_SESSION_PATH, R"({"ticket":"tick\"et\\"})"},
        {REFRESH_PATH, R"({"refreshToken":"refresh-1"})"},
        {LOGOUT_PATH, R"({"everywhere":true,"refreshToken":"refresh-2"})"},
    };
    for (const auto& c : cases) {
        const json seen = platform_.requests(c.path);
        ASSERT_EQ(seen.size(), 1u) << c.path;
        const json& r = seen[0];
        EXPECT_EQ(r["method"], "POST");
        EXPECT_EQ(r["body"], c.body) << c.path;
        EXPECT_EQ(header(r, "user-agent"), "LumorDesktop-Signin/0.1.0") << c.path;
        EXPECT_EQ(header(r, "content-type"), "application/json") << c.path;
        EXPECT_EQ(header(r, "authorization"), std::nullopt) << c.path;
        EXPECT_EQ(header_names(r), (std::set<std::string>{"host", "user-agent", "accept", "content-type", "content-length"}))
            << c.path;
    }
}

// Pins down how an answer becomes a ticket or an error. The status is judged before the body: 401
// and 403 are Refused, other statuses outside 2xx are Unavailable, even when the body holds a good
// ticket. A 2xx answer must then be one strict JSON object with a single, well-formed ticket
// string, or it is BadReply. A connection dropped before the head is Unavailable, while one lost
// within the body is BadReply.
TEST_F(SigninCalls, TicketAnswers) {
    struct Case {
        const char* what;
        json script;
        std::optional<ReplyError> error;  // none: the ticket is answered
    };
    // 1e400 is valid JSON although a double ends near 1.8e308, so it passes in an unused member;
    // 01 is not JSON and spoils the whole reply. The NUL case gives its length, 2, because the
    // string would otherwise end at the NUL. The invalid UTF-8 body goes as base64, since the
    // script is itself JSON text and cannot hold such bytes.
    const Case cases[] = {
        {"200 with a 16-byte ticket", answer(200, R"({"ticket":")" + TICKET16 + R"(","other":[1]})"), std::nullopt},
        {"201 also succeeds", answer(201, R"({"ticket":")" + TICKET16 + R"("})"), std::nullopt},
        {"white space around", answer(200, " \n{\"ticket\":\"" + TICKET16 + "\"}\r\n\t"), std::nullopt},
        // Members the call does not use are skipped whatever they hold.
        {"other member beyond the double range", answer(200, R"({"ticket":")" + TICKET16 + R"(","x":1e400})"),
         std::nullopt},
        {"other member with a lone surrogate", answer(200, R"({"x":"\ud800","ticket":")" + TICKET16 + R"("})"),
         std::nullopt},
        {"deep other member", answer(200, R"({"\udc00":[{"y":-1e99999},[[]],{}],"ticket":")" + TICKET16 + R"("})"),
         std::nullopt},
        {"ticket with a lone surrogate", answer(200, R"({"ticket":")" + TICKET16 + R"(\ud800"})"),
         ReplyError::BadReply},
        {"ticket given twice", answer(200, R"({"ticket":")" + TICKET16 + R"(","ticket":")" + TICKET16 + R"("})"),
         ReplyError::BadReply},
        {"other member that is no JSON", answer(200, R"({"ticket":")" + TICKET16 + R"(","x":01})"),
         ReplyError::BadReply},
        {"15-byte ticket", answer(200, R"({"ticket":"0123456789abcde"})"), ReplyError::BadReply},
        {"ticket a number", answer(200, R"({"ticket":1234567890123456789})"), ReplyError::BadReply},
        {"ticket missing", answer(200, R"({"tickets":")" + TICKET16 + R"("})"), ReplyError::BadReply},
        {"204 empty", answer(204, ""), ReplyError::BadReply},
        {"200 empty", answer(200, ""), ReplyError::BadReply},
        {"200 null", answer(200, "null"), ReplyError::BadReply},
        {"200 array", answer(200, "[\"" + TICKET16 + "\"]"), ReplyError::BadReply},
        {"not JSON", answer(200, "<html>ok</html>"), ReplyError::BadReply},
        {"trailing text", answer(200, R"({"ticket":")" + TICKET16 + R"("} x)"), ReplyError::BadReply},
        {"NUL and text after", answer(200, R"({"ticket":")" + TICKET16 + R"("})" + std::string("\0x", 2)),
         ReplyError::BadReply},
        {"byte order mark before", answer(200, "\xEF\xBB\xBF{\"ticket\":\"" + TICKET16 + "\"}"), ReplyError::BadReply},
        {"invalid UTF-8", {{"status", 200}, {"body_b64", "eyJ0aWNrZXQiOiIwMTIzNDU2Nzg5YWJjZGVm/yJ9"}},
         ReplyError::BadReply},
        {"401", answer(401, R"({"ticket":")" + TICKET16 + R"("})"), ReplyError::Refused},
        {"403", answer(403, ""), ReplyError::Refused},
        {"400", answer(400, ""), ReplyError::Unavailable},
        {"402", answer(402, ""), ReplyError::Unavailable},
        {"404", answer(404, ""), ReplyError::Unavailable},
        {"429", answer(429, ""), ReplyError::Unavailable},
        {"500", answer(500, R"({"ticket":")" + TICKET16 + R"("})"), ReplyError::Unavailable},
        {"503", answer(503, ""), ReplyError::Unavailable},
        {"304", answer(304, ""), ReplyError::Unavailable},
        {"connection dropped", {{"close", true}}, ReplyError::Unavailable},
        {"body cut short", {{"status", 200}, {"body", R"({"ticket":")" + TICKET16 + R"("})"}, {"stall_after", 5},
                            {"stall_seconds", 0}, {"stall_then", "close"}},
         ReplyError::BadReply},
    };
    for (const auto& c : cases) {
        // The cases are const and leave out the path, so each is copied and completed here.
        json s = c.script;
        s["path"] = TICKET_PATH;
        platform_.script(s);
        auto ticket = request_ticket(client_, "tok");
        if (c.error) {
            EXPECT_FALSE(ticket) << c.what;
            // EXPECT_FALSE lets the test go on, so error() is read only once the result is known
            // to hold one.
            if (!ticket) {
                // Comparing names instead of enum values makes a mismatch readable in the test
                // output.
                EXPECT_EQ(reply_error_name(ticket.error()), reply_error_name(*c.error)) << c.what;
            }
        } else {
            EXPECT_TRUE(ticket) << c.what << ": " << name(ticket);
            if (ticket) {
                EXPECT_EQ(*ticket, TICKET16) << c.what;
            }
        }
    }
}

// One body sent with status 200. When ok is false the expected error is BadReply, since the status
// itself gives no reason to fail.
struct BodyCase {
    const char* what;
    std::string body;
    bool ok;
};

TEST_F(SigninCalls, ClientSessionAnswers) {
    // An empty token or refreshToken is accepted as long as it is a string, but the user id must
    // not be empty. Strictness covers just the members that are used: a lone surrogate in the id
    // fails, the same in "x" does not.
    const BodyCase session_cases[] = {
        {"complete", R"({"user":{"id":"u","name":"n"},"token":"t","refreshToken":"r","x":null})", true},
        {"other members out of range",
         R"({"user":{"id":"u","n":1e400,"\ud800":"\udfff"},"token":"t","refreshToken":"r","x":"\ud800"})", true},
        {"user id with a lone surrogate", R"({"user":{"id":"u\ud800"},"token":"t","refreshToken":"r"})", false},
        {"user id given twice", R"({"user":{"id":"u","id":"v"},"token":"t","refreshToken":"r"})", false},
        {"empty token", R"({"user":{"id":"u"},"token":"","refreshToken":""})", true},
        {"empty user id", R"({"user":{"id":""},"token":"t","refreshToken":"r"})", false},
        {"user id a number", R"({"user":{"id":7},"token":"t","refreshToken":"r"})", false},
        {"user a string", R"({"user":"u","token":"t","refreshToken":"r"})", false},
        {"user missing", R"({"token":"t","refreshToken":"r"})", false},
        {"token missing", R"({"user":{"id":"u"},"refreshToken":"r"})", false},
        {"token null", R"({"user":{"id":"u"},"token":null,"refreshToken":"r"})", false},
        {"refreshToken a number", R"({"user":{"id":"u"},"token":"t","refreshToken":1})", false},
        {"array", R"([{"user":{"id":"u"},"token":"t","refreshToken":"r"}])", false},
    };
    for (const auto& c : session_cases) {
        platform_.script({{"path", CLIENT_SESSION_PATH}, {"status", 200}, {"body", c.body}});
        auto session = create_client_session(client_, TICKET16);
        EXPECT_EQ(session.has_value(), c.ok) << c.what;
        if (!session) {
            EXPECT_EQ(session.error(), ReplyError::BadReply) << c.what;
        }
    }
    // A failing status outweighs the missing body, so this is Unavailable and not BadReply.
    platform_.script({{"path", CLIENT_SESSION_PATH}, {"status", 500}});
    auto failed = create_client_session(client_, TICKET16);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ReplyError::Unavailable);
}

TEST_F(SigninCalls, RefreshAnswers) {
    // The refresh call does not use "user", so a number there does no harm, although the same
    // member must be an object when a session is created.
    const BodyCase refresh_cases[] = {
        {"complete", R"({"token":"t","refreshToken":"r","user":1})", true},
        {"other members out of range", R"({"token":"t","refreshToken":"r","n":-1e99999,"s":"\udbff"})", true},
        {"token with a lone surrogate", R"({"token":"\udfff","refreshToken":"r"})", false},
        {"empty texts", R"({"token":"","refreshToken":""})", true},
        {"refreshToken missing", R"({"token":"t"})", false},
        {"token a number", R"({"token":5,"refreshToken":"r"})", false},
        {"string", R"("t")", false},
    };
    for (const auto& c : refresh_cases) {
        platform_.script({{"path", REFRESH_PATH}, {"status", 200}, {"body", c.body}});
        auto refreshed = refresh_session(client_, "r");
        EXPECT_EQ(refreshed.has_value(), c.ok) << c.what;
        if (!refreshed) {
            EXPECT_EQ(refreshed.error(), ReplyError::BadReply) << c.what;
        }
    }
    // A 401 must stay distinct from BadReply, so that a caller can tell a rejected refresh token
    // from an unreadable answer.
    platform_.script({{"path", REFRESH_PATH}, {"status", 401}});
    auto refused = refresh_session(client_, "r");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ReplyError::Refused);
}

TEST_F(SigninCalls, TokenThatCannotStandInAHeaderSendsNothing) {
    // A line feed, a CR LF that would begin a second header, a NUL and a DEL. The NUL case needs
    // its length of 3, or the string would end after "a".
    for (const std::string& token : {std::string("a\nb"), std::string("a\r\nX-Injected: 1"), std::string("a\0b", 3), std::string("a\x7f")}) {
        auto ticket = request_ticket(client_, token);
        ASSERT_FALSE(ticket);
        EXPECT_EQ(ticket.error(), ReplyError::Unavailable);
    }
    // The error alone could also come from a failed exchange; the empty record shows that no
    // request reached the platform.
    EXPECT_EQ(platform_.requests_now(TICKET_PATH).size(), 0u);
    // The client's own failure text does not hold the header value.
    http::Request request{"POST", ORIGIN + TICKET_PATH, {{"Authorization", "Bearer secret\nvalue", true}}, "{}"};
    auto sent = client_.send(request);
    ASSERT_FALSE(sent);
    // Looks for the part of the value before the line break, as error texts may end up in logs.
    EXPECT_EQ(sent.error().find("secret"), std::string::npos);
}

TEST_F(SigninCalls, RedirectsStayOnTheOriginAndOnHttps) {
    // Within the origin a redirect is followed, the request repeated as it was (307).
    platform_.script({{"path", TICKET_PATH}, {"status", 307}, {"redirect", ORIGIN + "/api/sso/ticket2"}});
    platform_.script({{"path", "/api/sso/ticket2"}, {"status", 200}, {"body", R"({"ticket":")" + TICKET16 + R"("})"}});
    auto followed = request_ticket(client_, "tok");
    ASSERT_TRUE(followed) << name(followed);
    const json second = platform_.requests("/api/sso/ticket2");
    ASSERT_EQ(second.size(), 1u);
    // The second request must carry the token and body again, or the ticket could not be issued at
    // the new path.
    EXPECT_EQ(header(second[0], "authorization"), "Bearer tok");
    EXPECT_EQ(second[0]["body"], R"({"panel":"dovi-desktop"})");

    // Off the origin (another host, another scheme, another port) it is not: Unavailable, and
    // the token goes nowhere else.
    const std::string targets[] = {"https://other.example/steal", "http://app.lumor.example/steal",
                                   "https://app.lumor.example:8443/steal", "https://api.lumor.example/steal"};
    for (const auto& target : targets) {
        // By custom 301, 302 and 303 may turn a POST into a GET while 307 and 308 repeat it; off
        // the origin none of the five may be followed.
        for (const int status : {301, 302, 303, 307, 308}) {
            platform_.script({{"path", TICKET_PATH}, {"status", status}, {"redirect", target}});
            auto ticket = request_ticket(client_, "tok");
            ASSERT_FALSE(ticket) << target << " " << status;
            EXPECT_EQ(ticket.error(), ReplyError::Unavailable) << target << " " << status;
        }
    }
    // The four targets share the path /steal, so this one count covers all 20 calls above.
    EXPECT_EQ(platform_.requests_now("/steal").size(), 0u);
}

TEST_F(SigninCalls, BodyThatStallsIsABadReplyAfterTheBodyTimeOut) {
    // The head comes at once, the body stops after a few bytes for longer than 8 s.
    platform_.script({{"path", TICKET_PATH}, {"status", 200}, {"body", R"({"ticket":")" + TICKET16 + R"("})"},
                      {"stall_after", 5}, {"stall_seconds", 14}, {"stall_then", "continue"}});
    const auto start = Clock::now();
    auto ticket = request_ticket(client_, "tok");
    const auto took = Clock::now() - start;
    ASSERT_FALSE(ticket);
    // The head had arrived, so the failure counts against the reply and not as Unavailable.
    EXPECT_EQ(ticket.error(), ReplyError::BadReply);
    // The lower bound shows that the full 8 s limit was granted; the upper one lies well below the
    // 14 s stall, so the call cannot have waited for the rest of the body.
    EXPECT_GE(took, 8s);
    EXPECT_LT(took, 11s);
}

TEST_F(SigninCalls, BodyTimeOutIsCountedAfreshAfterTheHead) {
    // 5 s to the head and 5 s of body: 10 s in all, yet within both limits.
    platform_.script({{"path", REFRESH_PATH}, {"status", 200}, {"delay", 5},
                      {"body", R"({"token":"t","refreshToken":"r"})"}, {"stall_after", 3}, {"stall_seconds", 5},
                      {"stall_then", "continue"}});
    const auto start = Clock::now();
    auto refreshed = refresh_session(client_, "r");
    EXPECT_TRUE(refreshed);
    // The lower bound proves that both pauses took place. One 8 s limit over the whole exchange
    // would have ended the call before these 10 s.
    EXPECT_GE(Clock::now() - start, 10s);
}

TEST_F(SigninCalls, ServerThatNeverAnswersIsUnavailableAfterTheHeadTimeOut) {
    // The 14 s delay holds back the head itself, so the head limit ends this call and the body
    // limit does not come into play.
    platform_.script({{"path", TICKET_PATH}, {"status", 200}, {"delay", 14}, {"body", "{}"}});
    const auto start = Clock::now();
    auto ticket = request_ticket(client_, "tok");
    const auto took = Clock::now() - start;
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), ReplyError::Unavailable);
    EXPECT_GE(took, 8s);
    // A second full attempt after the time-out would bring the total to 16 s, so this bound also
    // shows that the call is not repeated.
    EXPECT_LT(took, 10s);
}

TEST_F(SigninCalls, NoConnectionNameOrTlsFailureIsUnavailable) {
    const std::string origins[] = {
        "https://127.0.0.1:9",          // nothing listens
        "https://no-such-host.invalid",  // no such name
        "https://127.0.0.2",             // the certificate does not name this address
    };
    for (const auto& origin : origins) {
        const auto start = Clock::now();
        // This overload takes the origin as an argument, which lets the test aim at addresses
        // other than the configured platform.
        auto ticket = request_ticket(client_, origin, "tok");
        ASSERT_FALSE(ticket) << origin;
        EXPECT_EQ(ticket.error(), ReplyError::Unavailable) << origin;
        // These failures show up while connecting, so they must return well before the 8 s allowed
        // for a head.
        EXPECT_LT(Clock::now() - start, 5s) << origin;
        // The logout call ignores the same failures and returns.
        logout_everywhere(client_, origin, "r");
    }
}

TEST_F(SigninCalls, ConnectTimeOutCoversTheTlsHandshake) {
    // A listener that takes the connection and never says a word.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Zeroing the address leaves the port at 0, which lets the system choose a free one;
    // getsockname then reads it back for the origin.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The kernel completes TCP connections for a listening socket even though accept is not called
    // here. The client therefore gets its connection, and what hangs is the TLS handshake.
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string origin = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    const auto start = Clock::now();
    auto ticket = request_ticket(client_, origin, "tok");
    const auto took = Clock::now() - start;
    ::close(listener);
    // The listener is closed before this point because a failing ASSERT leaves the test at once
    // and would skip a later close.
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), ReplyError::Unavailable);
    // The connect limit is 4 s. If the handshake were timed under the 8 s head limit instead, the
    // call would overrun the upper bound.
    EXPECT_GE(took, 4s);
    EXPECT_LT(took, 6s);
}

TEST_F(SigninCalls, LogoutIgnoresEveryAnswer) {
    // Covers a server error, a refusal, a dropped connection and a success whose body is not JSON;
    // the call must come back from each without throwing.
    for (const json& s : {json{{"status", 500}}, json{{"status", 401}}, json{{"close", true}},
                          json{{"status", 200}, {"body", "not json"}}}) {
        json script = s;
        script["path"] = LOGOUT_PATH;
        platform_.script(script);
        logout_everywhere(client_, "r");
    }
    // A connection dropped unanswered may be tried once more on a fresh one, with the same request.
    const json seen = platform_.requests(LOGOUT_PATH, 4);
    // Four calls give four requests, or five when the dropped one was repeated. The body check
    // below holds for the repeat too.
    EXPECT_GE(seen.size(), 4u);
    EXPECT_LE(seen.size(), 5u);
    for (const auto& r : seen) EXPECT_EQ(r["body"], R"({"everywhere":true,"refreshToken":"r"})");
}

TEST_F(SigninCalls, FallbackClientHasNoUserAgentOfItsOwn) {
    // Differs from the sign-in client in three ways checked here: 30 s limits in place of 8 s, no
    // separate connect limit, and no User-Agent header.
    const auto settings = fallback_client_settings();
    EXPECT_EQ(settings.head_timeout, 30s);
    EXPECT_EQ(settings.body_timeout, 30s);
    EXPECT_FALSE(settings.connect_timeout);
    auto fallback = http::Client::create(settings);
    ASSERT_TRUE(fallback);
    platform_.script({{"path", TICKET_PATH}, {"status", 200}, {"body", R"({"ticket":")" + TICKET16 + R"("})"}});
    auto ticket = request_ticket(*fallback, "tok");
    ASSERT_TRUE(ticket) << name(ticket);
    const json seen = platform_.requests(TICKET_PATH);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(header(seen[0], "user-agent"), std::nullopt);
    EXPECT_EQ(header(seen[0], "authorization"), "Bearer tok");

    // An unusable client can be passed to the calls like any other; they report Unavailable, so
    // callers need no separate check for it.
    auto unusable = http::Client::unusable("none");
    auto failed = request_ticket(unusable, "tok");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ReplyError::Unavailable);
}

TEST_F(SigninCalls, ContextHoldsTheSettingsOfEveryCaller) {
    // The 4 s and 8 s limits checked here are the ones the time-out tests above measure, so
    // changing a setting means changing their bounds as well.
    SigninContext context = make_signin_context();
    EXPECT_EQ(context.secret_ids.service, config::SECRET_SERVICE_ID);
    EXPECT_EQ(context.secret_ids.account, "shared");
    EXPECT_EQ(context.lock_wait, 3s);
    EXPECT_FALSE(context.signin_dir.empty());
    EXPECT_EQ(context.http.settings().user_agent, "LumorDesktop-Signin/0.1.0");
    EXPECT_EQ(context.http.settings().connect_timeout, 4s);
    EXPECT_EQ(context.http.settings().head_timeout, 8s);
    EXPECT_EQ(context.http.settings().body_timeout, 8s);
    platform_.script({{"path", REFRESH_PATH}, {"status", 200}, {"body", R"({"token":"t","refreshToken":"r"})"}});
    // A real call shows that the client inside the context works and does not merely hold the
    // right settings.
    EXPECT_TRUE(refresh_session(context.http, "r"));
}

}  // namespace
}  // namespace lumor::signin
