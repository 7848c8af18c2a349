#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vorlane::shell {

class Desktop;

struct TrayMenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
};

struct TrayIconSettings {
    std::string tooltip;
    std::vector<TrayMenuItem> menu;
    std::function<void(Desktop&, const std::string& item_id)> on_menu_event;
    // The item that the tray host's activation gesture (a middle click on the icon) runs. The host
    // reports no other click on the icon.
    std::string activation_item;
    // Shows the application's default window icon, when it has one.
    bool use_default_icon = true;
};

}  // namespace vorlane::shell
