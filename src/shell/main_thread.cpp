#include "shell/main_thread.hpp"

#include <glib.h>

namespace vorlane::shell {

void run_on_main_thread(std::function<void()> task) {
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vorlane::shell
