#pragma once

#include <optional>
#include <string>

#include "core/command.hpp"
#include "core/state.hpp"
#include "settings/config.hpp"
#include "support/secret_text.hpp"

namespace vorlane {

// Answers a profile's stored `Config` (null when none) and whether a token can be read for it, once
// the keyring, to which the read hands `reply`, has said.
void load_config(State& state, const std::optional<std::string>& bot_id, const Reply& reply);

// Replaces a profile's `Config` and, when one is given, its token, once the profile's bot is stopped,
// the profile exists and no other profile uses the same Discord application. The save runs on the
// profile's engine slot, which gives `reply`.
void save_config(State& state, const Config& config, const std::optional<std::string>& bot_id,
                 std::optional<SecretText> token, const Reply& reply);

// A token as the vault accepts it: 20 to 256 bytes without any white space.
bool is_token_well_formed(std::string_view token);

}  // namespace vorlane
