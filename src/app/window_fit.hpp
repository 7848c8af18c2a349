#pragma once

#include <optional>

#include "shell/window.hpp"

namespace vorlane {

// What the window system tells about a window; a query it could not answer is empty.
struct WindowMetrics {
    std::optional<bool> maximized;
    std::optional<bool> fullscreen;
    std::optional<shell::Rect> work_area;
    std::optional<shell::Size> outer;
    std::optional<shell::Size> inner;
};

// How to bring a window back inside its monitor, in physical pixels.
struct WindowFit {
    shell::Size min_size;
    shell::Size size;       // inner
    shell::Point position;  // outer
};

// The change that keeps a window 8 pixels inside its monitor's work area, shrinking it but never
// growing it; nothing when it already fits, is maximized or full screen, or cannot be measured.
std::optional<WindowFit> fit_window_to_monitor(const WindowMetrics& window);

// Measures `window` and applies the fit above to it. Failures are ignored.
void fit_window_to_monitor(shell::Window& window);

}  // namespace vorlane
