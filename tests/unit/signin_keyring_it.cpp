// The shared record's Secret Service entry against a real gnome-keyring on a private bus. Run by
// the sandbox in each keyring mode; LUMOR_E2E_KEYRING names the mode. Each world runs only the
// tests of its mode; a test in the wrong world fails.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libsecret/secret.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lumor/config.hpp"
#include "platform/secret/secret_service.hpp"
#include "shared-signin/src/device_lock.hpp"
#include "shared-signin/src/net/signin_client.hpp"
#include "shared-signin/src/secret_store.hpp"
#include "shared-signin/src/signed_out_marker.hpp"
#include "src/signin/shared_signin.hpp"

namespace lumor::signin {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// getenv gives null for an unset variable, and a std::string must not be built from null.
std::string mode() {
    const char* m = std::getenv("LUMOR_E2E_KEYRING");
    return m ? m : "";
}

// A macro and not a function, because GTEST_FAIL returns from the function it stands in: here that
// ends the test body before it touches a keyring in the wrong state. The do/while makes it a
// single statement.
#define NEEDS_MODE(m)                                                         \
    do {                                                                      \
        if (mode() != (m)) GTEST_FAIL() << "needs the keyring mode " << (m) << ", not " << mode(); \
    } while (0)

// The status stays -1 when the pipes could not be made or the program was ended by a signal; 127
// means that it could not be executed.
struct Ran {
    int status = -1;
    std::string out;
};

// Runs a program with `input` on its standard input; its standard output and status.
Ran run(std::vector<std::string> args, const std::string& input = {}) {
    // The whole input is written before any output is read, which suits the short secrets of these
    // tests: they fit into the pipe's buffer.
    int in[2], out[2];
    // Close-on-exec keeps the spare pipe ends out of the program. If it inherited the write end of
    // its own input, it would never see the end of that input. The copies made by dup2 do not
    // carry the flag, so descriptors 0 and 1 stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        // secret-tool reports what it found on standard error; the tests read standard output.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
        // execvp wants mutable pointers ending in a null one; args is this function's own copy, so
        // its buffers can be lent out.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    Ran result;
    char buf[4096];
    // The read returns 0 only when no write end is left open, which is why the parent closed its
    // own out[1] first.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) result.out.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    // Waiting comes after the output is drained: a program blocked on a full pipe would otherwise
    // never exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Names and values alternate, as secret-tool takes them on its command line. The target is the
// same for every entry; only service and account vary.
std::vector<std::string> attribute_args(const SecretStoreIds& ids) {
    return {"service", ids.service, "username", ids.account, "target", "default"};
}

// What another client of the platform would do: store the secret with the three attributes.
void other_client_store(const SecretStoreIds& ids, const std::string& secret) {
    // The secret goes through standard input, so it is not among the arguments. A failing
    // ASSERT_EQ ends this helper only, and the calling test goes on with the failure recorded.
    std::vector<std::string> args = {"secret-tool", "store", "--label=another application"};
    for (auto& a : attribute_args(ids)) args.push_back(a);
    ASSERT_EQ(run(args, secret).status, 0);
}

Ran other_client_lookup(const SecretStoreIds& ids) {
    std::vector<std::string> args = {"secret-tool", "lookup"};
    for (auto& a : attribute_args(ids)) args.push_back(a);
    return run(args);
}

// How many items have the three attributes, locked ones included.
int item_count(const SecretStoreIds& ids) {
    // Without --all the search would stop at one match, and duplicates could not be counted.
    std::vector<std::string> args = {"secret-tool", "search", "--all"};
    for (auto& a : attribute_args(ids)) args.push_back(a);
    const Ran r = run(args);
    int count = 0;
    std::size_t line = 0;
    while (line < r.out.size()) {
        // Each item in the output begins with its object path in brackets. For "[/a]\nlabel = x\n"
        // the line at 0 counts, the line at 5 does not, and 15 is the end: one item.
        if (r.out.compare(line, 2, "[/") == 0) ++count;
        const auto end = r.out.find('\n', line);
        if (end == std::string::npos) break;
        line = end + 1;
    }
    return count;
}

void lock_login_collection() {
    // With --print-reply dbus-send waits for the answer, so the service has dealt with the request
    // when this returns, and an error reply gives a status other than 0.
    ASSERT_EQ(run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                   "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                   "array:objpath:/org/freedesktop/secrets/collection/login"})
                  .status,
              0);
}

// Identifiers of a test of their own, so that tests do not see each other's items.
SecretStoreIds ids_for(const std::string& name) { return {std::string(config::SECRET_SERVICE_ID) + ".test." + name, "shared"}; }

// Folds two layers into one: a failed read is recorded as a test failure and gives nullopt, while
// a successful read that found no item gives nullopt without a failure. Comparing the result with
// nullopt therefore cannot hide an error.
std::optional<std::string> read_ok(const SecretStoreIds& ids) {
    auto entry = secret_store_entry(ids);
    EXPECT_TRUE(entry);
    if (!entry) return std::nullopt;
    auto value = entry->read();
    EXPECT_TRUE(value) << value.error();
    return value ? *value : std::nullopt;
}

TEST(Keyring, PutReadDeleteRoundTrip) {
    NEEDS_MODE("unlocked");
    EXPECT_EQ(secret_store_ids().service, config::SECRET_SERVICE_ID);
    EXPECT_EQ(secret_store_ids().account, "shared");
    const auto ids = ids_for("round-trip");
    EXPECT_EQ(read_ok(ids), std::nullopt);
    ASSERT_TRUE(secret_store_delete(ids));  // nothing to delete is a success

    const std::string first = R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":1})";
    const std::string second = R"({"v":1,"user_id":"u","refresh_token":"qrstuvwxyzabcdef","updated_at":2})";
    auto put = secret_store_put(ids, first);
    ASSERT_TRUE(put) << put.error();
    EXPECT_EQ(read_ok(ids), first);
    ASSERT_TRUE(secret_store_put(ids, second));
    EXPECT_EQ(read_ok(ids), second);
    // The second put has to replace the item; a second item with the same attributes would make
    // this 2.
    EXPECT_EQ(item_count(ids), 1);
    // Another client sees the same text under the three attributes.
    const Ran looked = other_client_lookup(ids);
    EXPECT_EQ(looked.status, 0);
    // An exact comparison works because secret-tool adds a line feed after the secret only when it
    // writes to a terminal.
    EXPECT_EQ(looked.out, second);

    auto del = secret_store_delete(ids);
    ASSERT_TRUE(del) << del.error();
    EXPECT_EQ(read_ok(ids), std::nullopt);
    EXPECT_EQ(item_count(ids), 0);
    EXPECT_TRUE(secret_store_delete(ids));
}

TEST(Keyring, StoredAsUtf8TextPlainWithTheThreeAttributes) {
    NEEDS_MODE("unlocked");
    const auto ids = ids_for("content-type");
    // Six characters in nine bytes (3 + 2 + 1 + 3), so a length counted in characters would show
    // up below.
    const std::string text = "caf\xC3\xA9 \xE2\x9C\x93";
    ASSERT_TRUE(secret_store_put(ids, text));

    // The table has no free functions and only borrows the strings: ids must outlive it, and the
    // unref below frees the table alone.
    GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
    // A search matches items that have at least the given attributes. Searching by the service
    // alone finds the item even if the other two were stored wrongly; they are checked on the item
    // itself.
    g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>(ids.service.c_str()));
    GError* error = nullptr;
    // The null schema leaves the schema name out of the match. SECRET_SEARCH_ALL makes the count
    // of 1 meaningful, and without SECRET_SEARCH_LOAD_SECRETS the item would come back with no
    // secret to inspect.
    GList* items = secret_service_search_sync(nullptr, nullptr, attrs,
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                              nullptr, &error);
    g_hash_table_unref(attrs);
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(g_list_length(items), 1u);
    auto* item = SECRET_ITEM(items->data);
    // This returns a reference of its own, as does the attribute table below, so each is released
    // separately; the list holds the reference to the item.
    SecretValue* value = secret_item_get_secret(item);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(secret_value_get_content_type(value), "text/plain");
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    EXPECT_EQ(std::string(bytes, length), text);
    secret_value_unref(value);
    GHashTable* got = secret_item_get_attributes(item);
    EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(got, "service")), ids.service.c_str());
    EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(got, "username")), "shared");
    EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(got, "target")), "default");
    g_hash_table_unref(got);
    g_list_free_full(items, g_object_unref);
    ASSERT_TRUE(secret_store_delete(ids));
}

TEST(Keyring, ItemOfAnotherClientIsReadAndReplacedWhateverItsSchema) {
    NEEDS_MODE("unlocked");
    const auto ids = ids_for("other-client");
    // secret-tool writes its own schema name into the item.
    other_client_store(ids, "written elsewhere");
    EXPECT_EQ(read_ok(ids), "written elsewhere");
    ASSERT_TRUE(secret_store_put(ids, "written here"));
    // Still one item: the put found the one with the foreign schema name instead of adding its own
    // beside it.
    EXPECT_EQ(item_count(ids), 1);
    EXPECT_EQ(other_client_lookup(ids).out, "written here");
    ASSERT_TRUE(secret_store_delete(ids));
    EXPECT_EQ(item_count(ids), 0);
}

TEST(Keyring, OtherAccountsAndServicesAreNotTouched) {
    NEEDS_MODE("unlocked");
    const auto ids = ids_for("neighbours");
    // Each neighbour differs from ids in exactly one attribute, so a lookup or delete that left
    // out that attribute would hit it.
    const SecretStoreIds other_account{ids.service, "someone"};
    const SecretStoreIds other_service{ids.service + ".x", "shared"};
    ASSERT_TRUE(secret_store_put(other_account, "a"));
    ASSERT_TRUE(secret_store_put(other_service, "b"));
    // A search that ignored the account would answer "a" here, and one that ignored part of the
    // service name "b".
    EXPECT_EQ(read_ok(ids), std::nullopt);
    ASSERT_TRUE(secret_store_put(ids, "c"));
    ASSERT_TRUE(secret_store_delete(ids));
    EXPECT_EQ(read_ok(other_account), "a");
    EXPECT_EQ(read_ok(other_service), "b");
    // Two items of another client with the same attributes: a put replaces both secrets.
    other_client_store(ids, "one");
    // The additional attribute makes this a separate item; with the same set of attributes
    // secret-tool would have replaced the first. Both still match a search for the three.
    std::vector<std::string> args = {"secret-tool", "store", "--label=second", "extra", "x"};
    for (auto& a : attribute_args(ids)) args.push_back(a);
    ASSERT_EQ(run(args, "two").status, 0);
    EXPECT_EQ(item_count(ids), 2);
    ASSERT_TRUE(secret_store_put(ids, "both"));
    // The put went into the items that were there and added no third.
    EXPECT_EQ(item_count(ids), 2);
    EXPECT_EQ(read_ok(ids), "both");
    ASSERT_TRUE(secret_store_delete(ids));
    EXPECT_EQ(item_count(ids), 0);
}

TEST(Keyring, SecretsThatAreNotPlainTextAreReadAsTheirBytesAndRemoved) {
    NEEDS_MODE("unlocked");
    const std::string record = R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop"})";
    // What a C writer storing strlen + 1 bytes leaves, and bytes that are not UTF-8.
    const std::string cases[] = {record + std::string(1, '\0'), "bad \xFF\xFE bytes", record + "\xC3"};
    for (const auto& stored : cases) {
        // PrintToString escapes the NUL and the invalid bytes, so the trace stays readable.
        SCOPED_TRACE(testing::PrintToString(stored));
        const auto ids = ids_for("not-plain-text");
        other_client_store(ids, stored);
        ASSERT_EQ(item_count(ids), 1);
        // The comparison covers the length too, so a NUL lost from the end would fail it.
        EXPECT_EQ(read_ok(ids), stored);
        auto removed = secret_store_delete(ids);
        ASSERT_TRUE(removed) << removed.error();
        EXPECT_EQ(item_count(ids), 0);
    }
    // Text that is not UTF-8 is never stored by us.
    const auto ids = ids_for("not-plain-text");
    // 0xC3 opens a two-byte sequence whose second byte is absent.
    EXPECT_FALSE(secret_store_put(ids, "\xC3"));
    EXPECT_EQ(item_count(ids), 0);
}

TEST(KeyringSignOut, TheWrittenMarkerIsHandedOverWhileTheLockIsHeld) {
    NEEDS_MODE("unlocked");
    char tmpl[] = "/tmp/lumor-signout-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // Only the parent exists at this point; the sign-out has to make this directory itself.
    const std::filesystem::path dir = std::filesystem::path(tmpl) / "signin";
    const auto ids = ids_for("sign-out");
    other_client_store(ids, "no record");
    signin::SigninContext context{ids, dir, std::chrono::seconds(3), signin_http_client()};

    // Stays empty if the callback is not called, which the assertion after the sign-out tells
    // apart from a marker of 0.
    std::optional<std::int64_t> handed;
    bool lock_was_held = false;
    auto removed = shared_sign_out(context, [&](std::int64_t marker) {
        handed = marker;
        // The lock file of this sign-out is still there: nobody else can have read past it yet.
        std::ifstream lock(dir / LOCK_FILE_NAME);
        std::string pid;
        // The lock file holds the holder's process id and a line feed; getline drops the line
        // feed. A missing file makes getline fail and leaves the flag false.
        lock_was_held = std::getline(lock, pid) && pid == std::to_string(::getpid());
    });
    ASSERT_TRUE(removed);
    // False although the item is gone, as the next line shows: a false result here does not mean
    // that the entry was left in place.
    EXPECT_FALSE(*removed);
    EXPECT_EQ(item_count(ids), 0);
    ASSERT_TRUE(handed);
    EXPECT_TRUE(lock_was_held);
    // The value handed to the callback must be the one on disk, not a time taken separately.
    EXPECT_EQ(*handed, read_signed_out_at(dir));
    EXPECT_FALSE(std::filesystem::exists(dir / LOCK_FILE_NAME));
    std::filesystem::remove_all(tmpl);
}

TEST(Keyring, IdentifiersThatCannotNameAnItemAreRefused) {
    NEEDS_MODE("unlocked");
    // The length is given because the constructor for C strings would stop at the NUL and make a
    // valid "a".
    EXPECT_FALSE(secret_store_entry({std::string("a\0b", 3), "shared"}));
    // The byte 0xFF does not occur in UTF-8.
    EXPECT_FALSE(secret_store_entry({"svc", "\xFF"}));
    EXPECT_FALSE(secret_store_put({"svc", "\xFF"}, "x"));
    EXPECT_FALSE(secret_store_delete({"svc", "\xFF"}));
}

TEST(Keyring, CallsFromManyThreads) {
    NEEDS_MODE("unlocked");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            // Each thread has a service name of its own, so whatever it reads back must be its own
            // last put; 8 threads make 80 rounds in all.
            const auto ids = ids_for("thread-" + std::to_string(t));
            for (int i = 0; i < 10; ++i) {
                const std::string text = "text " + std::to_string(t) + "/" + std::to_string(i);
                if (!secret_store_put(ids, text)) ++failures;
                auto entry = secret_store_entry(ids);
                auto value = entry->read();
                // Three outcomes count as a failure: an error, no entry, and another text. An
                // empty optional compares unequal to the text.
                if (!value || *value != text) ++failures;
                if (!secret_store_delete(ids)) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
}

// A locked item is a failure, never "no entry"; runs last in its own world, since nothing here
// unlocks the collection again.
TEST(KeyringLocking, LockedItemIsAFailureNotNoEntry) {
    NEEDS_MODE("unlocked");
    const auto ids = ids_for("locked");
    ASSERT_TRUE(secret_store_put(ids, "held"));
    lock_login_collection();

    // The bound covers the read, the put and the delete together: none of them may sit waiting for
    // somebody to unlock the collection.
    const auto start = Clock::now();
    auto entry = secret_store_entry(ids);
    ASSERT_TRUE(entry);
    auto value = entry->read();
    EXPECT_FALSE(value) << "answered " << (value && *value ? "a secret" : "no entry");
    EXPECT_FALSE(secret_store_put(ids, "new"));
    EXPECT_FALSE(secret_store_delete(ids));
    EXPECT_LT(Clock::now() - start, 5s);
    // The search counts locked items too, so this shows that the refused delete left the item
    // there.
    EXPECT_EQ(item_count(ids), 1);
}

TEST(KeyringLockedEmpty, StoreFailsAndReadFindsNothing) {
    NEEDS_MODE("locked");
    const auto ids = ids_for("locked-empty");
    const auto start = Clock::now();
    auto put = secret_store_put(ids, "x");
    // Storing would need the collection unlocked, while the read below can tell without that that
    // nothing matches.
    EXPECT_FALSE(put);
    auto entry = secret_store_entry(ids);
    ASSERT_TRUE(entry);
    // The collection holds no item with these attributes, locked or not.
    auto value = entry->read();
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value, std::nullopt);
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST(KeyringUnreachable, EveryCallFailsQuickly) {
    if (mode() != "nobus" && mode() != "none") GTEST_FAIL() << "needs a world without a Secret Service, not " << mode();
    const auto ids = ids_for("unreachable");
    const auto start = Clock::now();
    // Making an entry succeeds even with no service to talk to; the failure appears at the first
    // read.
    auto entry = secret_store_entry(ids);
    ASSERT_TRUE(entry);
    auto value = entry->read();
    ASSERT_FALSE(value);
    EXPECT_FALSE(value.error().empty());
    EXPECT_FALSE(secret_store_put(ids, "x"));
    EXPECT_FALSE(secret_store_delete(ids));
    EXPECT_LT(Clock::now() - start, 3s);
}

TEST(KeyringNoCollection, StoreFailsReadAndDeleteFindNothing) {
    NEEDS_MODE("nocollection");
    const auto ids = ids_for("no-collection");
    const auto start = Clock::now();
    EXPECT_FALSE(secret_store_put(ids, "x"));
    auto entry = secret_store_entry(ids);
    ASSERT_TRUE(entry);
    auto value = entry->read();
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value, std::nullopt);
    // With no collection there is nothing to delete, which counts as success just as for a missing
    // item, while the put above has nowhere to store and fails.
    EXPECT_TRUE(secret_store_delete(ids));
    EXPECT_LT(Clock::now() - start, 5s);
}

// Drops every method call that reaches the connection: a Secret Service that never answers, as
// one waiting on an unlock prompt that nobody answers.
GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    // Only incoming method calls are dropped. Replies have another message type and must pass, or
    // the RequestName call made on this same connection would wait for its answer in vain. The
    // filter owns the message, so returning null without the unref would leak it.
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

TEST(KeyringSilent, EveryCallEndsWithinItsBound) {
    NEEDS_MODE("none");
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(address, nullptr);
    // A connection of its own, so the filter does not touch the one that the library under test
    // uses. The message bus flag makes it say Hello to the bus, which has to come before any other
    // call.
    GDBusConnection* silent = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    ASSERT_NE(silent, nullptr) << error->message;
    // Installed before the name is requested: once the name is owned, calls may arrive at any
    // moment.
    g_dbus_connection_add_filter(silent, swallow_calls, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        silent, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_NE(owned, nullptr) << error->message;
    guint32 reply = 0;
    g_variant_get(owned, "(u)", &reply);
    g_variant_unref(owned);
    // With any other reply somebody else would own the name, and the calls below would go there
    // instead of into the filter.
    ASSERT_EQ(reply, 1u);  // primary owner

    const secret::Attributes attrs{{"service", "silent"}, {"username", "shared"}, {"target", "default"}};
    struct Call {
        const char* what;
        std::function<bool()> run;
    };
    const Call calls[] = {
        {"lookup", [&] { return bool(secret::lookup_secret(attrs, 500ms)); }},
        {"store", [&] { return bool(secret::store_text(attrs, "l", "x", 500ms)); }},
        {"remove", [&] { return bool(secret::remove(attrs, 500ms)); }},
    };
    for (const auto& c : calls) {
        const auto start = Clock::now();
        EXPECT_FALSE(c.run()) << c.what;
        const auto took = Clock::now() - start;
        // The lower bound shows that the call really waited for an answer; an immediate failure,
        // such as no service found, would end sooner.
        EXPECT_GE(took, 500ms) << c.what;
        EXPECT_LT(took, 2s) << c.what;  // the bound and the grace for the cancellation
    }

    // The entry read with the library's own bound.
    const auto start = Clock::now();
    auto entry = secret_store_entry(ids_for("silent"));
    ASSERT_TRUE(entry);
    auto value = entry->read();
    const auto took = Clock::now() - start;
    EXPECT_FALSE(value);
    EXPECT_GE(took, secret::CALL_TIMEOUT);
    EXPECT_LT(took, secret::CALL_TIMEOUT + 2s);
    // The name is owned only as long as the connection lives, so it is let go after the last timed
    // call.
    g_object_unref(silent);
}

}  // namespace
}  // namespace lumor::signin
