/*
 * Computes and applies a shrink-only fit that keeps a window inside its monitor's work area. The
 * pure overload decides from measured metrics. The other measures a live window, passes the
 * metrics in, and applies minimum size, size and position.
 */
#include "app/window_fit.hpp"

#include <algorithm>

namespace vorlane {

namespace {

constexpr int margin = 8;
constexpr shell::Size usual_min_size{700, 420};

// Subtraction floored at zero, so a margin or frame larger than the space gives 0 instead of a
// negative size.
int saturating_minus(int a, int b) { return a > b ? a - b : 0; }

// One dimension of the new inner size: what is left of the available room once the frame is paid
// for, never more than the window has now, and at least one pixel.
int fitted(int available, int outer, int inner) {
    // Example: available 1904, outer 2000, inner 1980. The frame costs 20, room is 1884, and the
    // result is min(1884, 1980) = 1884.
    const int room = saturating_minus(available, saturating_minus(outer, inner));
    return std::max(1, std::min(room, inner));
}

}  // namespace

std::optional<WindowFit> fit_window_to_monitor(const WindowMetrics& window) {
    if (window.maximized.value_or(false) || window.fullscreen.value_or(false)) return std::nullopt;
    if (!window.work_area || !window.outer || !window.inner) return std::nullopt;
    const auto& area = *window.work_area;
    const shell::Size available{saturating_minus(area.size.width, 2 * margin),
                                saturating_minus(area.size.height, 2 * margin)};
    // A window is only touched when its outer size exceeds the room on at least one axis.
    if (window.outer->width <= available.width && window.outer->height <= available.height) return std::nullopt;
    const shell::Size size{fitted(available.width, window.outer->width, window.inner->width),
                           fitted(available.height, window.outer->height, window.inner->height)};
    // The minimum is lowered to the new size when that is below 700x420, so the applied size is
    // never under the applied minimum.
    return WindowFit{{std::min(size.width, usual_min_size.width), std::min(size.height, usual_min_size.height)},
                     size,
                     {area.origin.x + margin, area.origin.y + margin}};
}

void fit_window_to_monitor(shell::Window& window) {
    WindowMetrics metrics{window.is_maximized(), window.is_fullscreen(), std::nullopt, std::nullopt, std::nullopt};
    // Checked before the other queries, so a maximized or full-screen window is not measured any
    // further.
    if (metrics.maximized.value_or(false) || metrics.fullscreen.value_or(false)) return;
    metrics.work_area = window.monitor_work_area();
    metrics.outer = window.outer_size();
    metrics.inner = window.inner_size();
    const auto fit = fit_window_to_monitor(metrics);
    if (!fit) return;
    window.set_min_size(fit->min_size);
    window.set_size(fit->size);
    window.set_position(fit->position);
}

}  // namespace vorlane
