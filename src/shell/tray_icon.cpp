#include "shell/tray_icon.hpp"

#include <filesystem>

namespace vorlane::shell {

namespace {

// Puts `folder` in the default icon theme's search path unless it is there already. Without a tray
// host on the bus, the indicator shows a status icon instead and looks for its folder in that path,
// reading on past the path's end when the folder is not in it.
void add_icon_folder_to_theme(const std::string& folder) {
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    if (theme == nullptr) return;
    GStrings search_path;
    gint count = 0;
    gtk_icon_theme_get_search_path(theme, search_path.out(), &count);
    for (gint index = 0; index < count; ++index) {
        if (folder == search_path.get()[index]) return;
    }
    gtk_icon_theme_append_search_path(theme, folder.c_str());
}

}  // namespace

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
    std::optional<std::string> icon_folder;
    if (icon_file && settings_.use_default_icon) {
        const std::filesystem::path path(*icon_file);
        icon_name = path.stem().string();
        icon_folder = path.parent_path().string();
        add_icon_folder_to_theme(*icon_folder);
    }
    indicator_.reset(app_indicator_new_with_path(identifier.c_str(), icon_name.c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                 icon_folder ? icon_folder->c_str() : nullptr));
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
