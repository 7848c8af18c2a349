#include "app/app_context.hpp"

#include "identity.hpp"

namespace vorlane {

namespace {

// The page runs only its own scripts and styles (inline style attributes allowed), shows images from
// its assets, data: URLs and Discord's content host, embeds no plug-in or frame, and submits no form.
constexpr const char* content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: https://cdn.discordapp.com; connect-src ipc: http://ipc.localhost; "
    "object-src 'none'; base-uri 'self'; frame-src 'none'; form-action 'none'";

}  // namespace

shell::AppContext build_app_context(std::span<const shell::EmbeddedAsset> assets) {
    shell::AppContext context;
    context.product_name = "Vorlane Client";
    context.version = std::string(identity::version);
    context.package_name = std::string(identity::package_name);
    context.package_description = std::string(identity::package_description);
    context.identifier = std::string(identity::identifier);
    context.main_window = shell::WindowSettings{"main", "Vorlane Client", {1200, 850}, {700, 420}, "#0b0912"};
    context.content_security_policy = content_security_policy;
    context.assets = assets;
#ifdef VORLANE_DEVELOPMENT_SERVER
    context.development_url = "http://127.0.0.1:1420/";
#endif
    context.icon_file = "icons/vorlane.png";
    return context;
}

}  // namespace vorlane
