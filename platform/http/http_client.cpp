/*
 * Sends HTTP requests through libcurl's multi interface and returns a Response as soon as the
 * final header block is in; read_body fetches the rest later. Client::create puts the common
 * options on a model handle, start_transfer copies it for each request, and drive runs the shared
 * multi handle while the callbacks fill the Transfer. Each Response shares ownership of the
 * client's Impl, so the multi handle outlives its transfers. Nothing here locks, so a client and
 * its responses must not be used from two threads at once.
 */
#include "platform/http/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

namespace lumor::http {

// The multi handle also keeps the open connections for reuse. Either handle may be null, after a
// failed create or in an unusable client.
struct Client::Impl {
    ClientSettings settings;
    CURLM* multi = nullptr;
    CURL* model = nullptr;  // the client's options, copied into every request
    std::string unusable_reason;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (model) curl_easy_cleanup(model);
        if (multi) curl_multi_cleanup(multi);
    }
};

// libcurl holds raw pointers to this object and to its members while the transfer runs, so it
// lives on the heap and only its pointer is moved.
struct Response::Transfer {
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    std::string request_body;  // libcurl reads it while the transfer runs
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    // `head_done` means the final header block is complete, `done` that the whole transfer has
    // ended, well or not.
    bool head_done = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

using Clock = std::chrono::steady_clock;

// ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_token_char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating zero of the list, hence the extra test for c.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool is_sendable_header_name(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

// libcurl calls this once for each header line, which is not null-terminated. Returning anything
// but n would make it abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Response::Transfer*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new status block: an interim (1xx) answer or the final one.
        t.headers.clear();
        t.head_done = false;
        t.status = 0;
        const auto space = line.find(' ');
        // For "HTTP/2 200" the space is at 6, so the digits at 7 to 9 are read. Without three
        // digits the status stays 0 and the blank line below does not complete the head.
        if (space != std::string_view::npos && line.size() >= space + 4) {
            int code = 0;
            for (size_t i = space + 1; i < space + 4; ++i) {
                const char c = line[i];
                if (c < '0' || c > '9') return n;
                code = code * 10 + (c - '0');
            }
            t.status = code;
        }
    } else if (trim_blanks(line).empty()) {
        // The blank line after an interim answer such as 103 does not count; the next status line
        // starts over.
        if (t.status >= 200) t.head_done = true;
    } else if (line.front() == ' ' || line.front() == '\t') {
        // A line that begins with a blank continues the previous value and is joined to it by one
        // space.
        if (!t.headers.empty()) {
            t.headers.back().second += ' ';
            t.headers.back().second += trim_blanks(line);
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        // Names are lowered here because header() compares with a lowered name. Repeated names
        // stay separate entries in order of arrival.
        t.headers.emplace_back(lower(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1))));
    }
    return n;
}

// Can run before read_body is called: the same drive call that brings the head may already deliver
// body bytes, which wait here.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Response::Transfer*>(user);
    t.body.append(data, size * count);
    return size * count;
}

// The queue belongs to the whole client, so a message may concern a different transfer than the
// one being waited for. The result is therefore stored in the Transfer that the handle's private
// pointer names.
void collect_finished(CURLM* multi) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        char* owner = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
        if (!owner) continue;
        auto* t = reinterpret_cast<Response::Transfer*>(owner);
        t->done = true;
        t->result = msg->data.result;
    }
}

// Runs the client's transfers until `ready()` holds or the transfer ends; false when the
// deadline came first.
template <class Ready>
bool drive(CURLM* multi, Response::Transfer& t, Ready ready, Clock::time_point deadline) {
    for (;;) {
        int running = 0;
        const CURLMcode code = curl_multi_perform(multi, &running);
        // A failure of the multi handle is recorded as the end of this transfer, so callers report
        // it like any other transfer error.
        if (code != CURLM_OK) {
            t.done = true;
            t.result = CURLE_FAILED_INIT;
            std::snprintf(t.error, sizeof t.error, "%s", curl_multi_strerror(code));
            return true;
        }
        collect_finished(multi);
        // Checked before the deadline, so an answer that came with the last step still counts.
        if (ready() || t.done) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with a wait of zero. The
        // cap of 1000 keeps the value within int.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::clamp<long long>(left, 1, 1000)), nullptr);
    }
}

std::string failure_text(const Response::Transfer& t) {
    std::string text = curl_easy_strerror(t.result);
    if (t.error[0]) {
        text += ": ";
        text += t.error;
    }
    return text;
}

// The order matters: the handle leaves the multi handle before it is cleaned up, and the header
// list goes last because libcurl uses it without copying. The nulled pointers make a second call
// do nothing.
void free_transfer(CURLM* multi, Response::Transfer& t) {
    if (t.easy) {
        curl_multi_remove_handle(multi, t.easy);
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }
    if (t.header_list) {
        curl_slist_free_all(t.header_list);
        t.header_list = nullptr;
    }
}

// Owns a transfer until a Response takes it over, so every early return in start_transfer and send
// releases the libcurl handles too.
struct TransferDeleter {
    CURLM* multi;
    void operator()(Response::Transfer* t) const {
        free_transfer(multi, *t);
        delete t;
    }
};

struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Origin> origin;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin = Origin{lower(scheme), lower(host), port};
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return origin;
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request that follows a redirect: 303, and 301/302 after a POST, continue as a GET without
// the body, as browsers do; 307 and 308 repeat the request as it was.
Request redirected(Request request, int status, std::string target) {
    request.url = std::move(target);
    // A HEAD stays a HEAD after 303, and a PUT answered with 301 is repeated as a PUT with its
    // body.
    const bool to_get = (status == 303 && request.method != "HEAD") ||
                        ((status == 301 || status == 302) && request.method == "POST");
    if (to_get) {
        request.method = "GET";
        request.body.clear();
        std::erase_if(request.headers, [](const Header& h) { return lower(h.name) == "content-type"; });
    }
    return request;
}

using TransferPtr = std::unique_ptr<Response::Transfer, TransferDeleter>;

Expected<TransferPtr> start_transfer(Client::Impl& impl, const Request& request) {
    TransferPtr t(new Response::Transfer, TransferDeleter{impl.multi});
    t->easy = curl_easy_duphandle(impl.model);
    if (!t->easy) return unexpected(std::string("out of memory"));
    CURL* e = t->easy;
    // libcurl does not copy POSTFIELDS, so the body has to live as long as the transfer.
    t->request_body = request.body;

    for (const auto& h : request.headers) {
        // An empty value needs the form "Name;". With "Name:" libcurl would leave the header out.
        const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        curl_slist* next = curl_slist_append(t->header_list, line.c_str());
        // On failure the old list is still held by the transfer and gets freed with it.
        if (!next) return unexpected(std::string("out of memory"));
        t->header_list = next;
    }
    // libcurl would otherwise hold back a larger body for a 100-continue round trip.
    if (curl_slist* next = curl_slist_append(t->header_list, "Expect:")) t->header_list = next;

    bool ok = curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<char*>(t.get())) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list) == CURLE_OK;
    if (ok) {
        if (request.method == "GET") {
            ok = curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK;
        } else if (request.method == "HEAD") {
            // Tells libcurl that no body follows the head, so it does not wait for one.
            ok = curl_easy_setopt(e, CURLOPT_NOBODY, 1L) == CURLE_OK;
        } else {
            // Any other method is sent as a POST with its name replaced, for example PUT. The size
            // is given explicitly, so the body may contain zero bytes. A body given with GET or
            // HEAD is not sent.
            ok = curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->request_body.data()) == CURLE_OK &&
                 curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                                  static_cast<curl_off_t>(t->request_body.size())) == CURLE_OK &&
                 (request.method == "POST" ||
                  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK);
        }
    }
    if (!ok) return unexpected(std::string("the request could not be prepared"));
    // Only queues the transfer; it moves when drive runs.
    if (curl_multi_add_handle(impl.multi, e) != CURLM_OK) {
        return unexpected(std::string("the request could not be started"));
    }
    return t;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string millis(std::chrono::milliseconds d) { return std::to_string(d.count()) + " ms"; }

}  // namespace

// Refuses line breaks above all, since one would let a value start a header of its own. The cast
// is needed where char is signed: 0xE9 would otherwise be negative and count as a control
// character.
bool is_sendable_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
}

std::optional<Request> json_request(std::string method, std::string url, const nlohmann::json& body) {
    Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    // dump() throws when a string in the body is not valid UTF-8.
    try {
        request.body = body.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    request.headers.push_back({"Content-Type", "application/json"});
    return request;
}

Expected<Client> Client::create(const ClientSettings& settings) {
    global_init();
    auto impl = std::make_shared<Impl>();
    impl->settings = settings;
    impl->multi = curl_multi_init();
    impl->model = curl_easy_init();
    if (!impl->multi || !impl->model) return unexpected(std::string("the HTTP client could not be made"));
    CURL* m = impl->model;
    // NOSIGNAL keeps libcurl from using signals, which do not mix with threads. Redirects stay off
    // because send follows them itself. A proxy's CONNECT answer is suppressed, or on_header would
    // take its status for the server's.
    bool ok = curl_easy_setopt(m, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(m, CURLOPT_PROTOCOLS_STR, "https,http") == CURLE_OK &&
              curl_easy_setopt(m, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(m, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
    if (ok && !settings.user_agent.empty()) {
        ok = is_sendable_header_value(settings.user_agent) &&
             curl_easy_setopt(m, CURLOPT_USERAGENT, settings.user_agent.c_str()) == CURLE_OK;
    }
    if (ok && settings.connect_timeout) {
        ok = curl_easy_setopt(m, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout->count())) ==
             CURLE_OK;
    }
    if (!ok) return unexpected(std::string("the HTTP client settings were not accepted"));
    return Client(std::move(impl));
}

Client Client::unusable(std::string reason) {
    auto impl = std::make_shared<Impl>();
    // The reason must not be empty: send tells an unusable client by it, and must return before it
    // touches the null handles.
    impl->unusable_reason = reason.empty() ? "no HTTP client" : std::move(reason);
    return Client(std::move(impl));
}

const ClientSettings& Client::settings() const { return impl_->settings; }

Expected<Response> Client::send(const Request& request) {
    if (!impl_->unusable_reason.empty()) return unexpected(impl_->unusable_reason);
    for (const auto& h : request.headers) {
        if (!is_sendable_header_name(h.name) || !is_sendable_header_value(h.value)) {
            return unexpected(std::string("a header cannot be sent: it holds a line break or another control character"));
        }
    }

    // One deadline covers all hops, so a chain of redirects cannot extend the wait.
    const auto deadline = Clock::now() + impl_->settings.head_timeout;
    Request current = request;
    for (int hops = 0;; ++hops) {
        auto started = start_transfer(*impl_, current);
        if (!started) return unexpected(started.error());
        TransferPtr t = std::move(*started);

        if (!drive(impl_->multi, *t, [&] { return t->head_done; }, deadline)) {
            return unexpected("no answer within " + millis(impl_->settings.head_timeout));
        }
        // The transfer ended before on_header saw a complete final head. If libcurl calls that a
        // success, its own status code is used. An error that comes after the head is reported by
        // read_body instead.
        if (!t->head_done) {
            if (t->result != CURLE_OK) return unexpected(failure_text(*t));
            long code = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
            t->status = static_cast<int>(code);
        }

        // With max_redirects at 2, the answers at hops 0 and 1 are followed and a third redirect
        // is returned to the caller as it is.
        if (is_redirect(t->status) && hops < impl_->settings.max_redirects) {
            char* target = nullptr;
            curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &target);
            const auto from = origin_of(current.url);
            // Only a redirect within the same origin is followed, so the request's headers and
            // body do not reach another host, port or scheme. Any other redirect becomes the
            // Response.
            if (target && from && from == origin_of(target)) {
                // The target string belongs to the easy handle, which is freed when this pass of
                // the loop ends, so it is copied.
                const std::string next = target;
                // Reading the short redirect body lets the connection be used again.
                (void)drive(impl_->multi, *t, [] { return false; }, deadline);
                current = redirected(std::move(current), t->status, next);
                continue;
            }
        }
        // Ownership passes from the deleter to the Response, which calls free_transfer itself.
        auto* raw = t.release();
        return Response(impl_, std::unique_ptr<Response::Transfer>(raw));
    }
}

Response::Response(std::shared_ptr<Client::Impl> client, std::unique_ptr<Transfer> transfer)
    : client_(std::move(client)), transfer_(std::move(transfer)) {}

Response::Response(Response&&) noexcept = default;

Response& Response::operator=(Response&& other) noexcept {
    if (this != &other) {
        // The old transfer goes first, while the old client is still held. Replacing client_
        // earlier could destroy the multi handle with this transfer still attached.
        if (transfer_) free_transfer(client_->multi, *transfer_);
        client_ = std::move(other.client_);
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}

Response::~Response() {
    // An unfinished transfer is dropped together with its connection.
    if (transfer_) free_transfer(client_->multi, *transfer_);
}

int Response::status() const { return transfer_->status; }

const std::vector<std::pair<std::string, std::string>>& Response::headers() const { return transfer_->headers; }

// Gives the first value when a name was sent more than once; the case of `name` does not matter.
std::optional<std::string> Response::header(std::string_view name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : transfer_->headers) {
        if (key == wanted) return value;
    }
    return std::nullopt;
}

// Waits for the end of the transfer with a timeout of its own, counted from this call. After a
// timeout the bytes so far are kept and a further call goes on waiting. Success moves the body
// out, so it can be had only once.
Expected<std::string> Response::read_body() {
    Transfer& t = *transfer_;
    const auto timeout = client_->settings.body_timeout;
    if (!drive(client_->multi, t, [] { return false; }, Clock::now() + timeout)) {
        return unexpected("the body did not arrive within " + millis(timeout));
    }
    if (t.result != CURLE_OK) return unexpected(failure_text(t));
    return std::move(t.body);
}

}  // namespace lumor::http
