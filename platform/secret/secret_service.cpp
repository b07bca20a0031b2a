#include "platform/secret/secret_service.hpp"

#include <libsecret/secret.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumor::secret {
namespace {

// After the time-out the call is cancelled; libsecret then dismisses an open prompt and waits for
// the service to confirm. A service that never does is given up on after this grace.
constexpr std::chrono::milliseconds CANCEL_GRACE{1'000};

constexpr char LOCKED[] = "the secret store is locked";

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct HashTableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Items of a search, each owned.
using Items = std::vector<GObjectPtr<SecretItem>>;

bool is_text(std::string_view s) {
    return s.find('\0') == std::string_view::npos && g_utf8_validate_len(s.data(), s.size(), nullptr);
}

// Where an asynchronous step delivers its result. Heap-held, so that a step given up on can
// still complete into it without touching the stack of a call that has returned.
struct Pending {
    GAsyncResult* result = nullptr;
};

void on_ready(GObject*, GAsyncResult* result, gpointer data) {
    static_cast<Pending*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
}

// One bounded call: a private main context on the calling thread, on which libsecret's
// asynchronous steps complete, and one cancellable for all of them.
class Call {
public:
    explicit Call(std::chrono::milliseconds timeout)
        : context_(g_main_context_new()), cancellable_(G_CANCELLABLE(g_cancellable_new())), timeout_(timeout) {
        g_main_context_push_thread_default(context_);
        deadline_ = add_timer(timeout, &Call::on_deadline);
        give_up_ = add_timer(timeout + CANCEL_GRACE, &Call::on_give_up);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() {
        g_source_destroy(deadline_);
        g_source_unref(deadline_);
        g_source_destroy(give_up_);
        g_source_unref(give_up_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    GCancellable* cancellable() const { return cancellable_.get(); }

    // Starts one asynchronous step and runs the context until it completes. The answer is its
    // result, or null when the service did not even answer the cancellation.
    GObjectPtr<GAsyncResult> step(const std::function<void(GAsyncReadyCallback, gpointer)>& start) {
        if (abandoned_) return nullptr;
        auto* pending = new Pending;
        start(on_ready, pending);
        while (!pending->result && !abandoned_) g_main_context_iteration(context_, TRUE);
        if (!pending->result) {
            // The step may still complete later into `pending`, if ever: it is left to it.
            return nullptr;
        }
        GObjectPtr<GAsyncResult> result(pending->result);
        delete pending;
        return result;
    }

    // The text for a failed step: the client's own message, or the time-out.
    std::string failure(GError* error) const {
        if (abandoned_ || g_cancellable_is_cancelled(cancellable_.get())) {
            return "the Secret Service did not answer within " + std::to_string(timeout_.count()) + " ms";
        }
        return error && error->message ? error->message : "the Secret Service failed";
    }

private:
    using Handler = gboolean (*)(gpointer);

    GSource* add_timer(std::chrono::milliseconds after, Handler handler) {
        GSource* source = g_timeout_source_new(static_cast<guint>(after.count()));
        g_source_set_callback(source, handler, this, nullptr);
        g_source_attach(source, context_);
        return source;
    }
    static gboolean on_deadline(gpointer self) {
        g_cancellable_cancel(static_cast<Call*>(self)->cancellable_.get());
        return G_SOURCE_REMOVE;
    }
    static gboolean on_give_up(gpointer self) {
        static_cast<Call*>(self)->abandoned_ = true;
        return G_SOURCE_REMOVE;
    }

    GMainContext* context_;
    GObjectPtr<GCancellable> cancellable_;
    std::chrono::milliseconds timeout_;
    GSource* deadline_ = nullptr;
    GSource* give_up_ = nullptr;
    bool abandoned_ = false;
};

HashTablePtr attribute_table(const Attributes& attributes) {
    HashTablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    for (const auto& [key, value] : attributes) {
        g_hash_table_insert(table.get(), g_strdup(key.c_str()), g_strdup(value.c_str()));
    }
    return table;
}

// `flags` opens a session (a key exchange, several milliseconds) only for steps that carry secrets.
Expected<GObjectPtr<SecretService>> open_service(Call& call, SecretServiceFlags flags = SECRET_SERVICE_OPEN_SESSION) {
    auto result = call.step([&](GAsyncReadyCallback cb, gpointer data) {
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, flags, call.cancellable(), cb, data);
    });
    if (!result) return unexpected(call.failure(nullptr));
    GError* raw = nullptr;
    SecretService* service = secret_service_open_finish(result.get(), &raw);
    ErrorPtr error(raw);
    if (!service) return unexpected(call.failure(error.get()));
    return GObjectPtr<SecretService>(service);
}

// The items that have the attributes, with the schema name not matched. Locked ones are asked to
// be unlocked; the search answers them locked when that did not happen.
Expected<Items> search(Call& call, SecretService* service, GHashTable* attributes, SecretSearchFlags flags) {
    auto result = call.step([&](GAsyncReadyCallback cb, gpointer data) {
        secret_service_search(service, nullptr, attributes, flags, call.cancellable(), cb, data);
    });
    if (!result) return unexpected(call.failure(nullptr));
    GError* raw = nullptr;
    GList* list = secret_service_search_finish(service, result.get(), &raw);
    ErrorPtr error(raw);
    if (error) {
        g_list_free_full(list, g_object_unref);
        return unexpected(call.failure(error.get()));
    }
    Items items;
    for (GList* l = list; l; l = l->next) items.emplace_back(SECRET_ITEM(l->data));
    g_list_free(list);
    return items;
}

// Runs one step whose finish function answers a gboolean with a GError.
template <class Start, class Finish>
Expected<void> run_step(Call& call, Start start, Finish finish) {
    auto result = call.step(start);
    if (!result) return unexpected(call.failure(nullptr));
    GError* raw = nullptr;
    const gboolean ok = finish(result.get(), &raw);
    ErrorPtr error(raw);
    if (!ok || error) return unexpected(call.failure(error.get()));
    return {};
}

bool any_locked(const Items& items) {
    for (const auto& item : items) {
        if (secret_item_get_locked(item.get())) return true;
    }
    return false;
}

// Every item stored under the attributes, each one unlocked, with the service and the attribute
// table the caller may need for a further step. A locked item is a store failure, never "none".
struct Found {
    GObjectPtr<SecretService> service;
    HashTablePtr table;
    Items items;
};

Expected<Found> find_unlocked(Call& call, const Attributes& attributes,
                              SecretServiceFlags flags = SECRET_SERVICE_OPEN_SESSION) {
    auto service = open_service(call, flags);
    if (!service) return unexpected(service.error());
    auto table = attribute_table(attributes);
    auto items = search(call, service->get(), table.get(),
                        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK));
    if (!items) return unexpected(items.error());
    if (any_locked(*items)) return unexpected(std::string(LOCKED));
    return Found{std::move(*service), std::move(table), std::move(*items)};
}

}  // namespace

Expected<void> check_attributes(const Attributes& attributes) {
    for (const auto& [key, value] : attributes) {
        if (!is_text(key) || !is_text(value)) {
            return unexpected(std::string("an attribute is not UTF-8 text without NUL"));
        }
    }
    return {};
}

Expected<std::optional<std::string>> lookup_secret(const Attributes& attributes, std::chrono::milliseconds timeout) {
    if (auto checked = check_attributes(attributes); !checked) return unexpected(checked.error());
    Call call(timeout);
    // The session is opened by the search only once it has found an item whose secret it loads.
    auto service = open_service(call, SECRET_SERVICE_NONE);
    if (!service) return unexpected(service.error());
    auto table = attribute_table(attributes);
    auto items = search(call, service->get(), table.get(),
                        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS));
    if (!items) return unexpected(items.error());
    if (items->empty()) return std::optional<std::string>();

    SecretItem* item = items->front().get();
    if (secret_item_get_locked(item)) return unexpected(std::string(LOCKED));
    ValuePtr value(secret_item_get_secret(item));
    if (!value) {
        auto loaded = run_step(
            call,
            [&](GAsyncReadyCallback cb, gpointer data) { secret_item_load_secret(item, call.cancellable(), cb, data); },
            [&](GAsyncResult* r, GError** e) { return secret_item_load_secret_finish(item, r, e); });
        if (!loaded) return unexpected(loaded.error());
        value.reset(secret_item_get_secret(item));
        if (!value) return unexpected(std::string("the secret could not be read"));
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<std::string>(std::string(bytes ? bytes : "", bytes ? length : 0));
}

Expected<void> store_text(const Attributes& attributes, const std::string& label, std::string_view text,
                          std::chrono::milliseconds timeout) {
    if (auto checked = check_attributes(attributes); !checked) return checked;
    if (!is_text(label) || !g_utf8_validate_len(text.data(), text.size(), nullptr)) {
        return unexpected(std::string("the label or the secret is not UTF-8 text"));
    }
    Call call(timeout);
    auto found = find_unlocked(call, attributes);
    if (!found) return unexpected(found.error());

    ValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
    if (found->items.empty()) {
        SecretService* s = found->service.get();
        return run_step(
            call,
            [&](GAsyncReadyCallback cb, gpointer data) {
                secret_service_store(s, nullptr, found->table.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                     call.cancellable(), cb, data);
            },
            [&](GAsyncResult* r, GError** e) { return secret_service_store_finish(s, r, e); });
    }
    for (const auto& owned : found->items) {
        SecretItem* item = owned.get();
        auto set = run_step(
            call,
            [&](GAsyncReadyCallback cb, gpointer data) {
                secret_item_set_secret(item, value.get(), call.cancellable(), cb, data);
            },
            [&](GAsyncResult* r, GError** e) { return secret_item_set_secret_finish(item, r, e); });
        if (!set) return set;
    }
    return {};
}

Expected<void> remove(const Attributes& attributes, std::chrono::milliseconds timeout) {
    if (auto checked = check_attributes(attributes); !checked) return checked;
    Call call(timeout);
    // Deleting carries no secret: no session.
    auto found = find_unlocked(call, attributes, SECRET_SERVICE_NONE);
    if (!found) return unexpected(found.error());
    for (const auto& owned : found->items) {
        SecretItem* item = owned.get();
        auto deleted = run_step(
            call,
            [&](GAsyncReadyCallback cb, gpointer data) { secret_item_delete(item, call.cancellable(), cb, data); },
            [&](GAsyncResult* r, GError** e) { return secret_item_delete_finish(item, r, e); });
        if (!deleted) return deleted;
    }
    return {};
}

}  // namespace lumor::secret
