/*
 * Watches SIGTERM, SIGHUP and SIGINT through GLib's main loop, and each delivery calls the app's
 * exit with code 0.
 */
#include "shell/termination_signals.hpp"

#include <glib-unix.h>

#include <csignal>

namespace vorlane::shell {

std::vector<SourceId> quit_on_termination_signals(AppHandle& app) {
    std::vector<SourceId> watches;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        watches.emplace_back(g_unix_signal_add(
            signal,
            [](gpointer handle) -> gboolean {
                static_cast<AppHandle*>(handle)->exit(0);
                // Keeps the watch, so a repeated signal calls exit again.
                return G_SOURCE_CONTINUE;
            },
            &app));
    }
    return watches;
}

}  // namespace vorlane::shell
