/*
 * Validates bot profile ids and maps each id to the settings key that holds its configuration.
 */
#include "settings/profile_id.hpp"

#include <algorithm>

namespace vorlane {

namespace {

bool is_id_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

Result<std::string> normalize_profile_id(const std::optional<std::string>& id) {
    if (!id) return std::string(default_profile_id);
    // An empty string is refused, unlike a missing id, which becomes legacy.
    if (id->empty() || id->size() > 64 || !std::all_of(id->begin(), id->end(), is_id_byte)) {
        return Failure{"Profil bot invalide."};
    }
    return *id;
}

std::string profile_settings_key(std::string_view profile_id) {
    // legacy keeps the bare key bot; the id abc maps to bot:abc.
    if (profile_id == default_profile_id) return "bot";
    return "bot:" + std::string(profile_id);
}

}  // namespace vorlane
