/*
 * Builds Discord web addresses for a profile and opens them in the desktop's default browser
 * through GIO. `discord_destination_url` accepts only the portal and the two invite destinations.
 * An invite needs the profile's stored configuration with a well-formed application id, and the
 * permission set depends on which invite was asked for.
 */
#include "bots/discord_links.hpp"

#include <gio/gio.h>

#include "bots/text_rules.hpp"
#include "settings/config.hpp"
#include "settings/profile_id.hpp"

namespace vorlane {

std::string discord_portal_url() { return std::string(discord_origin) + "/developers/applications"; }

// The application id is put into the query unescaped, which is why `discord_destination_url`
// checks it with `is_discord_id` first. The permissions are written in decimal: permissions 8 ends
// the URL with `&permissions=8&integration_type=0`.
std::string bot_invite_url(std::string_view application_id, std::uint64_t permissions) {
    return std::string(discord_origin) + "/oauth2/authorize?client_id=" + std::string(application_id) +
           "&scope=bot%20applications.commands&permissions=" + std::to_string(permissions) + "&integration_type=0";
}

Result<std::string> discord_destination_url(State& state, std::string_view destination,
                                            const std::optional<std::string>& bot_id) {
    // The profile id is checked before the destination, so a bad `botId` fails even for the portal
    // link.
    auto profile_id = normalize_profile_id(bot_id);
    if (auto failure = profile_id.failure()) return *failure;
    if (destination == "portal") return discord_portal_url();
    if (destination != "invite" && destination != "inviteModules") return Failure{"Destination interdite."};
    auto config = load_profile_config(state.settings_db, *profile_id);
    if (auto failure = config.failure()) return *failure;
    if (!*config) return Failure{"Enregistrez d’abord votre application ID."};
    const std::string& application_id = (*config)->application_id;
    if (!is_discord_id(application_id)) return Failure{"Application ID invalide."};
    return bot_invite_url(application_id,
                          destination == "inviteModules" ? INVITE_MODULES_PERMISSIONS : INVITE_PERMISSIONS);
}

Status open_in_browser(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        // The GError is freed, and only a fixed message is returned in place of its text.
        g_clear_error(&error);
        return Failure{"Impossible d’ouvrir le navigateur."};
    }
    return success();
}

}  // namespace vorlane
