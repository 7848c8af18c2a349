#include "shell/desktop_app.hpp"

#include <filesystem>
#include <iostream>

#include "platform/folders.hpp"
#include "shell/main_thread.hpp"
#include "shell/restart_handover.hpp"
#include "shell/termination_signals.hpp"
#include "support/glib_handles.hpp"

namespace vorlane::shell {

namespace {

// The argument with which the tests let WebKitWebDriver drive the window.
constexpr std::string_view automation_argument = "--automation";

constexpr int fatal_exit_code = 101;

std::string last_error(GError* error) { return error != nullptr ? error->message : "unknown error"; }

// Gives up the application's name on the session bus, so that a new instance started now becomes the
// running one instead of handing over to this ending one.
void release_bus_name(GApplication* application) {
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    if (bus == nullptr) return;
    const Handle<GVariant*, g_variant_unref> reply(
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "ReleaseName", g_variant_new("(s)", g_application_get_application_id(application)),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
}

// The arguments of a launch, without the program name.
std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
    int count = 0;
    const GStrings argv(g_application_command_line_get_arguments(command_line, &count));
    return std::vector<std::string>(argv.get() + std::min(count, 1), argv.get() + count);
}

std::string web_view_data_dir(const std::string& identifier) {
    auto state = platform::user_state_dir();
    return state ? (*state / identifier).string() : std::string();
}

}  // namespace

Result<std::unique_ptr<DesktopApp>> DesktopApp::build(AppBuilder builder, AppContext context, int argc, char** argv) {
    wait_for_predecessor_end();
    // Kept before GTK takes its own options out, so that a restart passes on every argument.
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (!gtk_init_check(&argc, &argv)) return Failure::internal("cannot open the display");
    std::unique_ptr<DesktopApp> app(new DesktopApp(std::move(builder), std::move(context), std::move(arguments)));
    GErrorPtr error;
    if (!g_application_register(G_APPLICATION(app->application_.get()), nullptr, error.out())) {
        return Failure::internal("cannot register the application on the session bus: " + last_error(error.get()));
    }
    return app;
}

DesktopApp::DesktopApp(AppBuilder builder, AppContext context, std::vector<std::string> arguments)
    : builder_(std::move(builder)), context_(std::move(context)), arguments_(std::move(arguments)) {
    for (const auto& argument : arguments_) automation_ = automation_ || argument == automation_argument;
    application_.reset(gtk_application_new(context_.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    on_command_line_ = SignalConnection(application_.get(), "command-line", G_CALLBACK(on_command_line), this);
}

DesktopApp::~DesktopApp() {
    tray_.reset();
    window_.reset();
    application_.reset();
}

int DesktopApp::run(RunEventHandler on_run_event) {
    on_run_event_ = std::move(on_run_event);
    std::vector<char*> argv{const_cast<char*>("vorlane")};
    for (auto& argument : arguments_) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int status =
        g_application_run(G_APPLICATION(application_.get()), static_cast<int>(argv.size() - 1), argv.data());
    if (!started_) return status;  // a second launch: the running instance took it over

    // The window went when the quit began, and the tray icon goes now, outside its own handlers: the
    // display and the tray host hear of it before the exit's wait for the engines, which may last
    // until a pending request's deadline.
    tray_.reset();
    gdk_display_flush(gdk_display_get_default());
    if (on_run_event_) on_run_event_(*this, RunEvent::exit);
    window_.reset();
    if (restart_requested_) {
        release_bus_name(G_APPLICATION(application_.get()));
        start_again();
        return 0;
    }
    return exit_code_;
}

int DesktopApp::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self) {
    auto& app = *static_cast<DesktopApp*>(self);
    if (!g_application_command_line_get_is_remote(command_line)) {
        app.start();
        return 0;
    }
    const gchar* folder = g_application_command_line_get_cwd(command_line);
    if (app.started_ && !app.ending_ && app.builder_.single_instance) {
        app.builder_.single_instance(app, arguments_of(command_line), folder != nullptr ? folder : "");
    }
    return 0;
}

// The loop is ready: the main window is created from the context, then the setup hook runs.
void DesktopApp::start() {
    started_ = true;
    g_application_hold(G_APPLICATION(application_.get()));
    termination_watches_ = quit_on_termination_signals(*this);
    if (const auto icon = icon_path()) gtk_window_set_default_icon_from_file(icon->c_str(), nullptr);
    window_ = std::make_unique<MainWindow>(application_.get(), context_,
                                           WebViewOptions{web_view_data_dir(context_.identifier), automation_}, *this,
                                           builder_.invoke_handler, [this](Window& window, WindowEvent& event) {
                                               if (builder_.window_event) builder_.window_event(*this, window, event);
                                           });
    if (!builder_.setup) return;
    const auto status = builder_.setup(*this);
    if (auto failure = status.failure()) {
        std::cerr << "error while running the setup hook: " << failure->describe() << std::endl;
        exit_code_ = fatal_exit_code;
        ending_ = true;
        end_loop();
    }
}

void DesktopApp::exit(int code) {
    if (ending_.exchange(true)) return;
    exit_code_ = code;
    run_on_main_thread([this] { end_loop(); });
}

void DesktopApp::restart() {
    if (ending_.exchange(true)) return;
    restart_requested_ = true;
    exit_code_ = 0;
    run_on_main_thread([this] { end_loop(); });
}

void DesktopApp::end_loop() {
    if (window_) window_->hide();
    if (on_run_event_) on_run_event_(*this, RunEvent::exit_requested);
    g_application_release(G_APPLICATION(application_.get()));
    g_application_quit(G_APPLICATION(application_.get()));
}

// Starts this program's own executable again with this process's arguments, without waiting for it,
// as a child that waits for this process's end before it begins (see restart_handover.hpp). A failure
// is ignored: this process ends all the same.
void DesktopApp::start_again() {
    const auto executable = platform::executable_path();
    if (!executable) return;
    std::vector<std::string> command{executable->string()};
    command.insert(command.end(), arguments_.begin(), arguments_.end());
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    const GStrings environment = successor_environment();
    g_spawn_async(nullptr, argv.data(), environment.get(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, nullptr,
                  nullptr);
}

void DesktopApp::emit(std::string_view event, std::string_view payload_json) {
    run_on_main_thread([this, name = std::string(event), payload = std::string(payload_json)] {
        if (window_) window_->emit(name, payload);
    });
}

void DesktopApp::ask_page(std::string_view event, std::chrono::milliseconds wait, std::function<void(bool)> answer) {
    if (window_) {
        window_->ask(event, wait, std::move(answer));
    } else {
        answer(false);
    }
}

Window* DesktopApp::window(std::string_view label) {
    return window_ && window_->label() == label ? window_.get() : nullptr;
}

Status DesktopApp::create_tray_icon(TrayIconSettings settings) {
    tray_ = std::make_unique<TrayIcon>(context_.identifier, std::move(settings), icon_path(), *this);
    return success();
}

std::optional<std::string> DesktopApp::icon_path() const {
    const auto executable = platform::executable_path();
    if (!executable || context_.icon_file.empty()) return std::nullopt;
    const auto icon = executable->parent_path() / context_.icon_file;
    if (!std::filesystem::exists(icon)) return std::nullopt;
    return icon.string();
}

}  // namespace vorlane::shell
