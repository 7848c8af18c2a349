#include "shell/tray_icon.hpp"

#include <filesystem>

namespace vorlane::shell {

void TrayIcon::destroy_menu(GtkWidget* menu) {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
}

TrayIcon::TrayIcon(const std::string& identifier, TrayIconSettings settings,
                   const std::optional<std::string>& icon_file, Desktop& desktop)
    : settings_(std::move(settings)), desktop_(desktop) {
    menu_.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
    GtkWidget* activation = nullptr;
    for (const auto& item : settings_.menu) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        g_signal_connect_data(
            entry, "activate", G_CALLBACK(on_item), new ItemBinding{this, item.id},
            [](gpointer binding, GClosure*) { delete static_cast<ItemBinding*>(binding); }, GConnectFlags{});
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), entry);
        if (item.id == settings_.activation_item) activation = entry;
    }
    gtk_widget_show_all(menu_.get());

    // The indicator takes an icon by theme name and folder: the PNG's stem inside its own folder.
    std::string icon_name;
    std::string icon_folder;
    if (icon_file && settings_.use_default_icon) {
        const std::filesystem::path path(*icon_file);
        icon_name = path.stem().string();
        icon_folder = path.parent_path().string();
    }
    indicator_.reset(app_indicator_new_with_path(identifier.c_str(), icon_name.c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_folder.c_str()));
    app_indicator_set_title(indicator_.get(), settings_.tooltip.c_str());
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_.get()));
    if (activation != nullptr) app_indicator_set_secondary_activate_target(indicator_.get(), activation);
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
}

TrayIcon::~TrayIcon() { app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE); }

void TrayIcon::on_item(GtkMenuItem*, gpointer binding) {
    const auto& bound = *static_cast<ItemBinding*>(binding);
    if (bound.tray->settings_.on_menu_event) bound.tray->settings_.on_menu_event(bound.tray->desktop_, bound.id);
}

}  // namespace vorlane::shell
