#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/secret_text.hpp"

namespace vorlane::platform {

// Where a secret lives in the user's keyring (Secret Service): found by these two attributes alone.
struct SecretAddress {
    std::string service;
    std::string account;

    // The item's label, the name the user sees in the keyring: the account, a full stop, the service.
    std::string label() const { return account + "." + service; }
};

enum class SecretError {
    not_found,     // no item at that address
    no_access,     // the keyring service is missing or locked
    bad_encoding,  // the stored secret is not UTF-8 text
    other,
};

// Stores `secret` as UTF-8 text at `address`, replacing the item already there.
StatusOf<SecretError> store_secret(const SecretAddress& address, std::string_view secret);

// Reads the secret stored at `address`.
Result<SecretText, SecretError> lookup_secret(const SecretAddress& address);

}  // namespace vorlane::platform
