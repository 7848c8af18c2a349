// Test helpers' way to the program's window on the X display: the window whose title is given.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace vorlane::testing {

inline bool has_title(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
    const bool same = title == name;
    XFree(name);
    return same;
}

// The first window under `parent` (itself included) titled `title`, or 0.
inline Window find_window(Display* display, Window parent, const std::string& title) {
    if (has_title(display, parent, title)) return parent;
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = find_window(display, children[i], title);
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace vorlane::testing
