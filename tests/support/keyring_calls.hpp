#pragma once

#include <string_view>

#include "settings/token_vault.hpp"
#include "support/one_answer.hpp"

namespace vorlane::testing {

// A profile's token as the keyring gives it, waited for on the test's thread.
inline Result<SecretText, platform::SecretError> token_in_keyring(const platform::Keyring& keyring,
                                                                  const TokenEntry& entry) {
    return wait_for_answer<Result<SecretText, platform::SecretError>>(
        [&](platform::Keyring::Found done) { read_token(keyring, entry, std::move(done)); });
}

// Stores a profile's token and waits for the keyring's answer.
inline StatusOf<platform::SecretError> store_in_keyring(const platform::Keyring& keyring, const TokenEntry& entry,
                                                        std::string_view token) {
    return wait_for_answer<StatusOf<platform::SecretError>>(
        [&](platform::Keyring::Stored done) { write_token(keyring, entry, token, std::move(done)); });
}

}  // namespace vorlane::testing
