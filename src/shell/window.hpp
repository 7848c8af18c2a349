#pragma once

#include <optional>
#include <string_view>

namespace vorlane::shell {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    Point origin;
    Size size;
};

// A window of the application. Sizes and positions are physical pixels. Queries answer nothing when
// the window system cannot tell; operations ignore their failures.
class Window {
public:
    virtual ~Window() = default;

    virtual std::string_view label() const = 0;

    virtual std::optional<bool> is_maximized() const = 0;
    virtual std::optional<bool> is_fullscreen() const = 0;
    // The work area (the monitor without panels) of the monitor that holds the window.
    virtual std::optional<Rect> monitor_work_area() const = 0;
    // With the frame.
    virtual std::optional<Size> outer_size() const = 0;
    // Inside the frame.
    virtual std::optional<Size> inner_size() const = 0;

    virtual void set_min_size(Size size) = 0;
    virtual void set_size(Size inner) = 0;
    virtual void set_position(Point outer) = 0;

    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
};

// An event of a window, handed to the application's window-event handler on the main thread.
class WindowEvent {
public:
    enum class Kind { close_requested, scale_factor_changed };

    explicit WindowEvent(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    // For a close request: keeps the window; without it the window is destroyed.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

private:
    Kind kind_;
    bool close_prevented_ = false;
};

}  // namespace vorlane::shell
