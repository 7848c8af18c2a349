#pragma once

#include <webkit2/webkit2.h>

#include "shell/app_context.hpp"

namespace vorlane::shell {

// The scheme and address under which the page is served from the embedded assets.
inline constexpr const char* asset_scheme = "vorlane";
inline constexpr const char* asset_origin_url = "vorlane://localhost/";

// Serves the embedded assets of `context` on `web_context` under the asset scheme. The embedded
// assets are the program's own and never go away.
void register_asset_scheme(WebKitWebContext* web_context, const AppContext& context);

}  // namespace vorlane::shell
