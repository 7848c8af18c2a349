#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace vorlane {

inline constexpr std::string_view default_profile_id = "legacy";

// A valid profile id (1 to 64 bytes of ASCII letters, digits and `-`), `legacy` when none is given,
// or "Profil bot invalide.".
Result<std::string> normalize_profile_id(const std::optional<std::string>& id);

// The settings key that holds a profile's configuration: `bot` for `legacy`, `bot:<id>` otherwise.
std::string profile_settings_key(std::string_view profile_id);

}  // namespace vorlane
