#include "shared-signin/src/secret_store.hpp"

#include "lumor/config.hpp"

namespace lumor::signin {

SecretStoreIds secret_store_ids() { return {config::SECRET_SERVICE_ID, SECRET_ACCOUNT}; }

Expected<SecretEntry> secret_store_entry(const SecretStoreIds& ids) {
    secret::Attributes attributes{{"service", ids.service}, {"username", ids.account}, {"target", SECRET_TARGET}};
    if (auto checked = secret::check_attributes(attributes); !checked) return unexpected(checked.error());
    return SecretEntry(std::move(attributes));
}

Expected<std::optional<std::string>> SecretEntry::read() const { return secret::lookup_secret(attributes_); }

Expected<void> secret_store_put(const SecretStoreIds& ids, std::string_view text) {
    auto entry = secret_store_entry(ids);
    if (!entry) return unexpected(entry.error());
    const std::string label = ids.account + " sign-in of " + ids.service;
    return secret::store_text(entry->attributes(), label, text);
}

Expected<void> secret_store_delete(const SecretStoreIds& ids) {
    auto entry = secret_store_entry(ids);
    if (!entry) return unexpected(entry.error());
    return secret::remove(entry->attributes());
}

}  // namespace lumor::signin
