#pragma once

#include <optional>
#include <string>

#include "core/state.hpp"
#include "settings/config.hpp"
#include "support/json.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"

namespace vorlane {

// A profile's stored `Config` (null when none) and whether a token can be read for it.
Result<json> load_config(State& state, const std::optional<std::string>& bot_id);

// Replaces a profile's `Config` and, when one is given, its token, once the profile's bot is stopped,
// the profile exists and no other profile uses the same Discord application.
Status save_config(State& state, const Config& config, const std::optional<std::string>& bot_id,
                   const std::optional<SecretText>& token);

// A token as the vault accepts it: 20 to 256 bytes without any white space.
bool is_token_well_formed(std::string_view token);

}  // namespace vorlane
