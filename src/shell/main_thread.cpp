#include "shell/main_thread.hpp"

#include <glib.h>

namespace vorlane::shell {

namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer task) {
    (*static_cast<Task*>(task))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer task) { delete static_cast<Task*>(task); }

}  // namespace

void run_on_main_thread(std::function<void()> task) {
    GMainContext* loop_context = g_main_context_default();
    if (g_main_context_is_owner(loop_context)) {
        task();
        return;
    }
    // Queued, never run here: a thread that could take the context now (the loop has ended, or not yet
    // begun) would otherwise run the task itself, off the main thread.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_task, new Task(std::move(task)), delete_task);
    g_source_attach(source, loop_context);
    g_source_unref(source);
}

}  // namespace vorlane::shell
