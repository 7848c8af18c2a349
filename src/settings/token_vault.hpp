#pragma once

#include <optional>
#include <string_view>

#include "platform/secret_store.hpp"
#include "support/secret_text.hpp"

namespace vorlane {

// Where a profile's bot token lives in the keyring: the application identifier as service, and the
// account `private-bot-1` for `legacy`, `private-bot-<id>` for every other profile.
struct TokenEntry {
    platform::SecretAddress address;
};

TokenEntry open_profile_token_entry(std::string_view profile_id);

// Stores the token, replacing the profile's earlier one.
StatusOf<platform::SecretError> write_token(const platform::Keyring& keyring, const TokenEntry& entry,
                                            std::string_view token);

Result<SecretText, platform::SecretError> read_token(const platform::Keyring& keyring, const TokenEntry& entry);

// The refusal of the call when its keyring access failed for want of a thread: the keyring then said
// nothing about the token.
std::optional<Failure> refusal_for_want_of_thread(const std::optional<platform::SecretError>& error);

}  // namespace vorlane
