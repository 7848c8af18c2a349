/*
 * Maps a bot profile to its keyring entry and hands token reads and writes to the keyring, which
 * reports each outcome through a callback. refusal_for_want_of_thread singles out the error raised
 * when no thread was available for the keyring call.
 */
#include "settings/token_vault.hpp"

#include <string>

#include "identity.hpp"
#include "settings/profile_id.hpp"
#include "support/task_pool.hpp"

namespace vorlane {

TokenEntry open_profile_token_entry(std::string_view profile_id) {
    // legacy keeps the account private-bot-1; the profile abc gets private-bot-abc.
    std::string account = profile_id == default_profile_id ? "private-bot-1" : "private-bot-" + std::string(profile_id);
    return TokenEntry{{std::string(identity::identifier), std::move(account)}};
}

void write_token(const platform::Keyring& keyring, const TokenEntry& entry, std::string_view token,
                 platform::Keyring::Stored done) {
    keyring.store(entry.address, token, std::move(done));
}

std::optional<Failure> refusal_for_want_of_thread(const std::optional<platform::SecretError>& error) {
    // Any other error, or no error at all, gives nothing, leaving the caller to handle it.
    if (error != platform::SecretError::no_thread) return std::nullopt;
    return Failure{too_many_tasks};
}

void read_token(const platform::Keyring& keyring, const TokenEntry& entry, platform::Keyring::Found done) {
    keyring.lookup(entry.address, std::move(done));
}

}  // namespace vorlane
