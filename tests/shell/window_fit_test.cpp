/*
 * Checks fit_window_to_monitor on fixed geometry: a table of windows larger than their work area,
 * each with the minimum size, size and position it must get, then windows it must leave alone.
 * window_of builds a window in the normal state, and the second test changes one field at a time
 * to reach each refusing case.
 */
#include <gtest/gtest.h>

#include "app/window_fit.hpp"

namespace vorlane {
namespace {

using shell::Point;
using shell::Rect;
using shell::Size;

// Both state flags are answered as false, neither maximized nor full screen; the second test
// resets them to reach the unanswered case.
WindowMetrics window_of(Rect work_area, Size outer, Size inner) {
    return WindowMetrics{false, false, work_area, outer, inner};
}

TEST(FitWindowToMonitor, ShrinksAndMovesAWindowThatOverflowsItsWorkArea) {
    struct Case {
        const char* name;
        WindowMetrics window;
        WindowFit fit;
    };
    // The expected numbers agree with an 8-pixel margin on every side plus the 16 x 38 frame
    // (outer minus inner): 720 - 16 - 38 = 666 high, 800 - 16 - 16 = 768 wide, and a work area too
    // small for that gives 1 x 1.
    const Case cases[] = {
        {"1280 x 720 work area, 16 x 38 frame",
         window_of({{0, 0}, {1280, 720}}, {1216, 888}, {1200, 850}),
         {{700, 420}, {1200, 666}, {8, 8}}},
        {"work area offset by a panel",
         window_of({{100, 40}, {1280, 720}}, {1216, 888}, {1200, 850}),
         {{700, 420}, {1200, 666}, {108, 48}}},
        {"too narrow only: the height never grows",
         window_of({{0, 0}, {800, 1000}}, {1216, 888}, {1200, 850}),
         {{700, 420}, {768, 850}, {8, 8}}},
        {"small work area lowers the minimum size",
         window_of({{0, 0}, {600, 400}}, {1216, 888}, {1200, 850}),
         {{568, 346}, {568, 346}, {8, 8}}},
        {"work area smaller than the frame",
         window_of({{0, 0}, {20, 40}}, {1216, 888}, {1200, 850}),
         {{1, 1}, {1, 1}, {8, 8}}},
    };
    for (const auto& c : cases) {
        const auto fit = fit_window_to_monitor(c.window);
        ASSERT_TRUE(fit) << c.name;
        EXPECT_EQ(fit->min_size, c.fit.min_size) << c.name;
        EXPECT_EQ(fit->size, c.fit.size) << c.name;
        EXPECT_EQ(fit->position, c.fit.position) << c.name;
    }
}

TEST(FitWindowToMonitor, LeavesAloneWhatFitsIsMaximizedFullScreenOrUnmeasured) {
    const Rect area{{0, 0}, {1280, 720}};
    // Outer 1264 x 704 leaves exactly 8 pixels on each side of 1280 x 720, so this window counts
    // as fitting.
    auto fits = window_of(area, {1264, 704}, {1248, 666});
    auto maximized = window_of(area, {1216, 888}, {1200, 850});
    maximized.maximized = true;
    auto fullscreen = window_of(area, {1216, 888}, {1200, 850});
    fullscreen.fullscreen = true;
    auto no_monitor = window_of(area, {1216, 888}, {1200, 850});
    no_monitor.work_area.reset();
    auto no_inner = window_of(area, {1216, 888}, {1200, 850});
    no_inner.inner.reset();
    for (const auto& window : {fits, maximized, fullscreen, no_monitor, no_inner}) {
        EXPECT_FALSE(fit_window_to_monitor(window));
    }

    // An unanswered maximized or full-screen query does not stop the fit.
    auto unknown_state = window_of(area, {1216, 888}, {1200, 850});
    unknown_state.maximized.reset();
    unknown_state.fullscreen.reset();
    EXPECT_TRUE(fit_window_to_monitor(unknown_state));
}

}  // namespace
}  // namespace vorlane
