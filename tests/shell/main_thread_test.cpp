#include "shell/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vorlane::shell {
namespace {

// Where a task posted from a worker ran, seen from the thread that runs the loop.
class PostedTask {
public:
    void post_from_worker() {
        std::thread([this] {
            run_on_main_thread([this] {
                ran_on_ = std::this_thread::get_id();
                ran_ = true;
            });
        }).join();
    }
    bool ran() const { return ran_; }
    bool ran_here() const { return ran_ && ran_on_ == std::this_thread::get_id(); }

private:
    std::atomic<bool> ran_{false};
    std::thread::id ran_on_;
};

void iterate_until(const PostedTask& task) {
    while (!task.ran()) g_main_context_iteration(nullptr, TRUE);
}

gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

TEST(RunOnMainThread, ATaskFromAWorkerRunsOnTheLoopsThread) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    PostedTask task;
    std::thread poster([&] {
        task.post_from_worker();
        // Through the loop itself: a quit made before the loop runs would be lost, and the loop run forever.
        g_idle_add(quit_loop, loop);
    });
    g_main_loop_run(loop);
    poster.join();
    iterate_until(task);
    g_main_loop_unref(loop);
    EXPECT_TRUE(task.ran_here());
}

// Once the loop has ended no thread owns its context, and a worker could take it: the task must still
// wait for the main thread, as the page and its objects may only be touched there.
TEST(RunOnMainThread, ATaskFromAWorkerWhileNoLoopRunsWaitsForTheMainThread) {
    PostedTask task;
    task.post_from_worker();
    EXPECT_FALSE(task.ran()) << "the task ran on the worker";
    iterate_until(task);
    EXPECT_TRUE(task.ran_here());
}

TEST(RunOnMainThread, OnTheLoopsThreadATaskRunsAtOnce) {
    g_main_context_acquire(nullptr);
    bool ran = false;
    run_on_main_thread([&] { ran = true; });
    g_main_context_release(nullptr);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vorlane::shell
