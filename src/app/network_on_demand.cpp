// The program's HTTP client: the interface of platform/http/http_client.hpp, with every request
// handed to the network module, which is loaded on the first request and never before. The modes
// build their client at start, but only a sign-out of a stored record sends anything.
#include <dlfcn.h>

#include <memory>

#include "src/app/network_entries.hpp"
#include "src/app/own_module.hpp"

namespace lumor::http {
namespace {

using app::network::Entries;

// The module's entries, or why they are not to be had. Loaded once and kept until the process ends.
struct Network {
    const Entries* entries = nullptr;
    std::string failure;
};

const Network& network() {
    static const Network loaded = [] {
        Network n;
        const auto path = app::own_module_path(app::network::NETWORK_MODULE);
        if (!path) {
            n.failure = std::string("the network module ") + app::network::NETWORK_MODULE + " was not found beside the program";
            return n;
        }
        void* module = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            n.failure = std::string("cannot load the network module: ") + dlerror();
            return n;
        }
        using EntriesOf = const Entries* (*)();
        auto entries_of = reinterpret_cast<EntriesOf>(dlsym(module, app::network::NETWORK_ENTRIES));
        const Entries* entries = entries_of ? entries_of() : nullptr;
        if (entries == nullptr || entries->version != app::network::NETWORK_ENTRIES_VERSION) {
            n.failure = "the network module does not belong to this program";
            return n;
        }
        n.entries = entries;
        return n;
    }();
    return loaded;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

struct Client::Impl {
    ClientSettings settings;
    std::string unusable_reason;
    void* real = nullptr;  // the module's client, made for the first request
    bool tried = false;
    std::string failure;  // why it could not be made

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (real) network().entries->client_free(real);
    }
};

struct Response::Transfer {
    void* real;  // the module's response

    explicit Transfer(void* response) : real(response) {}
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() { network().entries->response_free(real); }
};

bool is_sendable_header_value(std::string_view value) {
    const auto& n = network();
    return n.entries && n.entries->is_sendable_header_value(value);
}

std::optional<Request> json_request(std::string method, std::string url, const nlohmann::json& body) {
    const auto& n = network();
    if (!n.entries) return std::nullopt;
    Request request;
    if (!n.entries->json_request(std::move(method), std::move(url), body, request)) return std::nullopt;
    return request;
}

// The settings are checked by the module's client when the first request makes it; a client that
// cannot be made then fails that request and every later one with the reason.
Expected<Client> Client::create(const ClientSettings& settings) {
    auto impl = std::make_shared<Impl>();
    impl->settings = settings;
    return Client(std::move(impl));
}

Client Client::unusable(std::string reason) {
    auto impl = std::make_shared<Impl>();
    impl->unusable_reason = reason.empty() ? "no HTTP client" : std::move(reason);
    return Client(std::move(impl));
}

const ClientSettings& Client::settings() const { return impl_->settings; }

Expected<Response> Client::send(const Request& request) {
    if (!impl_->unusable_reason.empty()) return unexpected(impl_->unusable_reason);
    if (!impl_->tried) {
        impl_->tried = true;
        const auto& n = network();
        if (n.entries) {
            impl_->real = n.entries->client_create(impl_->settings, impl_->failure);
        } else {
            impl_->failure = n.failure;
        }
    }
    if (!impl_->real) return unexpected(impl_->failure);
    std::string error;
    void* response = network().entries->send(impl_->real, request, error);
    if (response == nullptr) return unexpected(std::move(error));
    return Response(impl_, std::make_unique<Response::Transfer>(response));
}

Response::Response(std::shared_ptr<Client::Impl> client, std::unique_ptr<Transfer> transfer)
    : client_(std::move(client)), transfer_(std::move(transfer)) {}

Response::Response(Response&&) noexcept = default;

// The transfer goes before its client: members are released in reverse order of declaration.
Response& Response::operator=(Response&& other) noexcept {
    if (this != &other) {
        transfer_.reset();
        client_ = std::move(other.client_);
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}

Response::~Response() = default;

int Response::status() const { return network().entries->status(transfer_->real); }

const std::vector<std::pair<std::string, std::string>>& Response::headers() const {
    return network().entries->headers(transfer_->real);
}

std::optional<std::string> Response::header(std::string_view name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers()) {
        if (key == wanted) return value;
    }
    return std::nullopt;
}

Expected<std::string> Response::read_body() {
    std::string out;
    if (!network().entries->read_body(transfer_->real, out)) return unexpected(std::move(out));
    return out;
}

}  // namespace lumor::http
