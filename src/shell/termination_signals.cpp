#include "shell/termination_signals.hpp"

#include <glib-unix.h>

#include <csignal>

namespace vorlane::shell {

void quit_on_termination_signals(AppHandle& app) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        g_unix_signal_add(
            signal,
            [](gpointer handle) -> gboolean {
                static_cast<AppHandle*>(handle)->exit(0);
                return G_SOURCE_CONTINUE;
            },
            &app);
    }
}

}  // namespace vorlane::shell
