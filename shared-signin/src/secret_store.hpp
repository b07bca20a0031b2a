// The Secret Service entry that holds the shared record: the item with the attributes "service"
// (the service identifier), "username" (the account) and "target" ("default"), shared with the
// platform's other desktop applications. Failures are the secret-store client's own texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/expected.hpp"
#include "platform/secret/secret_service.hpp"

namespace lumor::signin {

struct SecretStoreIds {
    std::string service;
    std::string account;
};

inline constexpr char SECRET_ACCOUNT[] = "shared";
inline constexpr char SECRET_TARGET[] = "default";

// The service identifier setting and "shared".
SecretStoreIds secret_store_ids();

class SecretEntry {
public:
    // The secret's bytes; none when there is no such item; or the store's failure text. Bytes
    // that are not UTF-8 text never make a record, so they are the reader's to refuse, and a
    // sign-out can still remove such an entry.
    Expected<std::optional<std::string>> read() const;

    const secret::Attributes& attributes() const { return attributes_; }

private:
    friend Expected<SecretEntry> secret_store_entry(const SecretStoreIds& ids);
    explicit SecretEntry(secret::Attributes attributes) : attributes_(std::move(attributes)) {}
    secret::Attributes attributes_;
};

// The entry of these identifiers; fails only when they cannot name a Secret Service item.
Expected<SecretEntry> secret_store_entry(const SecretStoreIds& ids);

// Stores `text` as the entry's secret, creating the item when there is none.
Expected<void> secret_store_put(const SecretStoreIds& ids, std::string_view text);

// Deletes the entry; success also when there was none.
Expected<void> secret_store_delete(const SecretStoreIds& ids);

}  // namespace lumor::signin
