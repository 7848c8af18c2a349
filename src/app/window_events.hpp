#pragma once

#include <string>
#include <vector>

#include "shell/desktop.hpp"

namespace vorlane {

// The application's only window.
shell::Window* main_window(shell::Desktop& app);

// Closing the main window never ends the program: it hides the window, or, when the preferences do
// not keep the program in the tray, asks the page to confirm with `close-confirmation`. A change of
// scale factor fits the main window to its monitor again.
void on_window_event(shell::Desktop& app, shell::Window& window, shell::WindowEvent& event);

// "show" shows and focuses the main window; "quit" ends the program with code 0, unless the page holds
// unsaved work: the window then shows the page's question, and the page quits once the user agrees.
void on_tray_menu_event(shell::Desktop& app, const std::string& item_id);

// A second launch of the program: the running instance shows and focuses its window. The launch's
// arguments and working folder have no effect.
void focus_existing_instance(shell::Desktop& app, const std::vector<std::string>& arguments,
                             const std::string& working_folder);

}  // namespace vorlane
