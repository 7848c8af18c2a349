#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/desktop.hpp"
#include "shell/main_window.hpp"
#include "shell/tray_icon.hpp"
#include "support/glib_handles.hpp"
#include "support/task_pool.hpp"

namespace vorlane::shell {

// The application on this desktop: GTK for the window and loop, WebKitGTK for the page, an
// AppIndicator for the tray, and GApplication on the session bus as the single-instance guard.
class DesktopApp final : public Desktop {
public:
    using RunEventHandler = std::function<void(AppHandle&, RunEvent)>;

    // Opens the display and registers the application on the session bus; an instance started by a
    // restart first waits for the end of the one that started it. When another instance holds the
    // identifier, this one only hands its launch over when run.
    static Result<std::unique_ptr<DesktopApp>> build(AppBuilder builder, AppContext context, int argc, char** argv);

    // False when another instance holds the identifier: this one will only hand its launch over.
    bool is_running_instance() const { return g_application_get_is_remote(G_APPLICATION(application_.get())) == FALSE; }

    ~DesktopApp() override;
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // Runs the event loop on this thread until the application ends, then gives the process's exit
    // code. After a restart request the new instance has been started when this returns.
    int run(RunEventHandler on_run_event);

    void exit(int code) override;
    void restart() override;
    void emit(std::string_view event, std::string_view payload_json) override;
    void ask_page(std::string_view event, std::chrono::milliseconds wait, std::function<void(bool)> answer) override;
    bool spawn(std::function<void()> task) override { return tasks_.spawn(std::move(task)); }
    Window* window(std::string_view label) override;
    Status create_tray_icon(TrayIconSettings settings) override;

private:
    DesktopApp(AppBuilder builder, AppContext context, std::vector<std::string> arguments);
    static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);
    void start();
    void end_loop();
    void start_again();
    std::optional<std::string> icon_path() const;

    AppBuilder builder_;
    AppContext context_;
    std::vector<std::string> arguments_;  // without the program name
    bool automation_ = false;
    GObjectPtr<GtkApplication> application_;
    RunEventHandler on_run_event_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<TrayIcon> tray_;
    std::atomic<bool> ending_{false};
    std::atomic<int> exit_code_{0};
    std::atomic<bool> restart_requested_{false};
    bool started_ = false;
    TaskPool tasks_;
    // Last, so that no handler outlives the application's state.
    SignalConnection on_command_line_;
    std::vector<SourceId> termination_watches_;
};

}  // namespace vorlane::shell
