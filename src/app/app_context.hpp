#pragma once

#include <span>

#include "shell/app_context.hpp"

namespace vorlane {

// The compiled-in description of Vorlane: names, its one window, the page's security policy and the
// embedded interface `assets`.
shell::AppContext build_app_context(std::span<const shell::EmbeddedAsset> assets);

}  // namespace vorlane
