#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/invocation.hpp"
#include "shell/tray.hpp"
#include "shell/window.hpp"
#include "support/result.hpp"

namespace vorlane::shell {

// The application with its windows and tray, as the main thread's handlers see it.
class Desktop : public AppHandle {
public:
    // The window of that label, or null.
    virtual Window* window(std::string_view label) = 0;
    // Creates the tray icon; it lives until the program ends.
    virtual Status create_tray_icon(TrayIconSettings settings) = 0;
    // Hands `event` to the page and tells `answer`, on the main thread, whether one of its listeners took
    // it over: false when none did, when there is no page, and when the page has not answered within
    // `wait`. Main thread only.
    virtual void ask_page(std::string_view event, std::chrono::milliseconds wait, std::function<void(bool)> answer) = 0;
};

// The run events the event loop hands to the run-event handler.
enum class RunEvent { exit_requested, exit };

// The application's configuration, with its registrations in the order they are made.
struct AppBuilder {
    // Runs in the running instance when the program is launched again (arguments without the program
    // name, then the working folder of that launch).
    std::function<void(Desktop&, const std::vector<std::string>&, const std::string&)> single_instance;
    // Runs once when the loop is ready and the main window exists; a failure ends the program.
    std::function<Status(Desktop&)> setup;
    // Answers a call from the page; false leaves the name to the framework, which refuses it.
    std::function<bool(Invocation&)> invoke_handler;
    // Every event of every window.
    std::function<void(Desktop&, Window&, WindowEvent&)> window_event;
};

}  // namespace vorlane::shell
