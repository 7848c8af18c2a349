/*
 * Builds the desktop application and runs its event loop. The application context is built on its
 * own 8 MiB-stack thread, and the builder is wired with setup, command dispatch and window hooks.
 * When this process is the running instance, the settings database starts opening in parallel. On
 * exit, engines are stopped before the database is closed. The process then ends through _Exit, so
 * detached tasks are never waited on.
 */
#include "app/run_app.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "app/app_context.hpp"
#include "app/dispatcher.hpp"
#include "app/lifecycle.hpp"
#include "app/setup_app.hpp"
#include "app/window_events.hpp"
#include "shell/desktop_app.hpp"

namespace vorlane {

namespace {

// Exit code for every fatal start-up failure reported through fail.
constexpr int fatal_exit_code = 101;
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// Every stream is flushed first because _Exit skips the normal flushing of stdio and iostream
// buffers at process end.
[[noreturn]] void end_process(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // Detached background tasks run until the process ends; nothing waits for them.
    std::_Exit(code);
}

[[noreturn]] void fail(const std::string& text) {
    std::cerr << text << std::endl;
    end_process(fatal_exit_code);
}

// Carries the outcome out of the building thread: context stays empty when building threw, and
// failure then holds the exception text.
struct ContextJob {
    std::optional<shell::AppContext> context;
    std::string failure;
};

// Builds the application context on a thread with an 8 MiB stack and waits for it.
shell::AppContext build_context_on_large_stack() {
    ContextJob job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_size);
    pthread_t thread;
    const int error = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            auto& running = *static_cast<ContextJob*>(data);
            try {
                running.context = build_app_context(shell::embedded_assets());
            } catch (const std::exception& failure) {
                running.failure = failure.what();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    // The join must come before job is read, because job lives on this stack and the other thread
    // writes into it.
    pthread_join(thread, nullptr);
    if (!job.context) fail("failed to build the application context: " + job.failure);
    return std::move(*job.context);
}

}  // namespace

void on_run_event(shell::AppHandle& app, shell::RunEvent event) {
    if (event != shell::RunEvent::exit) return;
    stop_engines_at_exit(app);
    close_databases_at_exit(app);
}

void run_app(int argc, char** argv) {
    // Shared between this function, which begins the opening, and the setup hook, which takes its
    // outcome.
    auto settings = std::make_shared<SettingsOpening>();
    shell::AppBuilder builder;
    builder.single_instance = focus_existing_instance;
    builder.setup = [settings](shell::Desktop& desktop) { return setup_app(desktop, *settings); };
    builder.invoke_handler = dispatch_command;
    builder.window_event = on_window_event;
    auto context = build_context_on_large_stack();
    auto app = shell::DesktopApp::build(std::move(builder), std::move(context), argc, argv);
    if (auto failure = app.failure()) fail("Impossible d’initialiser Vorlane: " + failure->describe());
    // Only the running instance touches the data folder; it opens the settings while its window is built.
    if ((*app)->is_running_instance()) settings->begin();
    const int code = (*app)->run(on_run_event);
    end_process(code);
}

}  // namespace vorlane
