#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/state.hpp"
#include "support/result.hpp"

namespace vorlane {

// Discord permission sets asked for by the invitations: view channels and send messages; and the
// modules' set, which adds kicking, banning, channels, messages, embeds, history, roles and time-outs.
inline constexpr std::uint64_t INVITE_PERMISSIONS = 3072;
inline constexpr std::uint64_t INVITE_MODULES_PERMISSIONS = 1099780156438;

inline constexpr std::string_view discord_origin = "https://discord.com";

// The developer portal's applications page.
std::string discord_portal_url();

// The page that adds the application's bot to a server with `permissions`.
std::string bot_invite_url(std::string_view application_id, std::uint64_t permissions);

// The address of a destination (`portal`, `invite`, `inviteModules`) for a profile.
Result<std::string> discord_destination_url(State& state, std::string_view destination,
                                            const std::optional<std::string>& bot_id);

// Opens the address in the user's default browser without waiting for it.
Status open_in_browser(const std::string& url);

}  // namespace vorlane
