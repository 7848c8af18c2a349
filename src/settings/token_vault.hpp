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

// Stores the token, replacing the profile's earlier one; the keyring gives the outcome to `done` (see
// `platform::Keyring`).
void write_token(const platform::Keyring& keyring, const TokenEntry& entry, std::string_view token,
                 platform::Keyring::Stored done);

// Reads the token; the keyring gives it, or why it cannot, to `done`.
void read_token(const platform::Keyring& keyring, const TokenEntry& entry, platform::Keyring::Found done);

// The refusal of the call when its keyring access failed for want of a thread: the keyring then said
// nothing about the token.
std::optional<Failure> refusal_for_want_of_thread(const std::optional<platform::SecretError>& error);

}  // namespace vorlane
