#include "app/window_events.hpp"

#include <chrono>

#include "app/window_fit.hpp"
#include "core/command.hpp"
#include "core/state.hpp"
#include "preferences/preferences.hpp"

namespace vorlane {

namespace {

constexpr const char* main_label = "main";

// How long a page that does not answer may hold the tray's quit back.
constexpr std::chrono::seconds page_answer_wait{5};

// False when the preferences cannot be read: the window then goes to the tray.
bool asks_before_closing(shell::Desktop& app) {
    const auto state = app.managed().get<State>();
    if (!state) return false;
    const auto preferences = read_preferences(state->settings_db);
    return preferences && !preferences->minimize_to_tray;
}

void show_and_focus(shell::Desktop& app) {
    if (auto* window = main_window(app)) {
        window->show();
        window->focus();
    }
}

// The page keeps the quit when it holds unsaved work, or a save is on its way: it asks about them in the
// window, shown for that, and quits itself once the user agrees. Otherwise, or when the page cannot
// answer, the program ends at once.
void quit_unless_page_keeps_it(shell::Desktop& app) {
    app.ask_page("tray-quit", page_answer_wait, [&app](bool kept) {
        if (kept) {
            show_and_focus(app);
        } else {
            app.exit(0);
        }
    });
}

}  // namespace

shell::Window* main_window(shell::Desktop& app) { return app.window(main_label); }

void on_window_event(shell::Desktop& app, shell::Window& window, shell::WindowEvent& event) {
    switch (event.kind()) {
        case shell::WindowEvent::Kind::close_requested:
            event.prevent_close();
            if (asks_before_closing(app)) {
                app.emit("close-confirmation", json_null);
            } else {
                window.hide();
            }
            break;
        case shell::WindowEvent::Kind::scale_factor_changed:
            if (auto* main = main_window(app)) fit_window_to_monitor(*main);
            break;
    }
}

void on_tray_menu_event(shell::Desktop& app, const std::string& item_id) {
    if (item_id == "show") show_and_focus(app);
    if (item_id == "quit") quit_unless_page_keeps_it(app);
}

void focus_existing_instance(shell::Desktop& app, const std::vector<std::string>&, const std::string&) {
    show_and_focus(app);
}

}  // namespace vorlane
