/*
 * Runs the one-time setup hook in order: state from the early-opened settings, the main window
 * fitted to its monitor, the background tasks, then the tray icon. The icon's show and quit
 * entries go to on_tray_menu_event.
 */
#include "app/setup_app.hpp"

#include "app/lifecycle.hpp"
#include "app/setup.hpp"
#include "app/window_events.hpp"
#include "app/window_fit.hpp"
#include "identity.hpp"

namespace vorlane {

namespace {

std::vector<shell::TrayMenuItem> tray_menu() {
    return {{"show", "Ouvrir Vorlane", true}, {"quit", "Arrêter tous les bots et quitter", true}};
}

shell::TrayIconSettings tray_icon_settings(std::vector<shell::TrayMenuItem> menu) {
    shell::TrayIconSettings settings;
    settings.tooltip = std::string(identity::product_name);
    settings.menu = std::move(menu);
    settings.on_menu_event = on_tray_menu_event;
    settings.activation_item = "show";
    settings.use_default_icon = true;
    return settings;
}

}  // namespace

Status setup_app(shell::Desktop& app, SettingsOpening& settings) {
    // The first failure returns at once and nothing after it runs, so background tasks never start
    // without a registered State.
    if (auto state = setup_state(app, settings.take()); !state) return state;
    if (auto* window = main_window(app)) fit_window_to_monitor(*window);
    auto tray = tray_icon_settings(tray_menu());
    if (auto started = spawn_background_tasks(app); !started) return started;
    return app.create_tray_icon(std::move(tray));
}

}  // namespace vorlane
