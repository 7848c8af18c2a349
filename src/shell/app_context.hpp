#pragma once

#include <optional>
#include <span>
#include <string>

#include "shell/assets.hpp"
#include "shell/window.hpp"

namespace vorlane::shell {

struct WindowSettings {
    std::string label;
    std::string title;
    Size inner_size;         // logical pixels
    Size min_inner_size;     // logical pixels
    std::string background;  // "#rrggbb", shown before the page paints
};

// The compiled-in description of the application handed to the framework when it is built.
struct AppContext {
    std::string product_name;
    std::string version;
    std::string package_name;
    std::string package_description;
    std::string identifier;
    WindowSettings main_window;
    // Sent as the Content-Security-Policy header of every HTML answer.
    std::string content_security_policy;
    // The page comes from the embedded assets, or, in a development build, from this loopback server.
    std::span<const EmbeddedAsset> assets;
    std::optional<std::string> development_url;
    // Relative to the program's folder; the default window icon and the tray image.
    std::string icon_file;
};

}  // namespace vorlane::shell
