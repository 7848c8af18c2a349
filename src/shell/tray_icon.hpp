#pragma once

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <optional>
#include <string>

#include "shell/tray.hpp"
#include "support/glib_handles.hpp"

namespace vorlane::shell {

// The application's icon in the desktop's tray (a StatusNotifier item through Ayatana AppIndicator),
// with its menu. Removed when destroyed.
class TrayIcon {
public:
    // `icon_file`: an absolute PNG path, or nothing for no image.
    TrayIcon(const std::string& identifier, TrayIconSettings settings, const std::optional<std::string>& icon_file,
             Desktop& desktop);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

private:
    struct ItemBinding {
        TrayIcon* tray;
        std::string id;
    };
    static void on_item(GtkMenuItem*, gpointer binding);

    TrayIconSettings settings_;
    Desktop& desktop_;
    // The menu is held by a reference of its own and destroyed with it.
    static void destroy_menu(GtkWidget* menu);
    Handle<GtkWidget*, destroy_menu> menu_;
    GObjectPtr<AppIndicator> indicator_;
};

}  // namespace vorlane::shell
