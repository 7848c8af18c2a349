// Test helper: asks the X window titled <title> to close, as a window manager does when the user
// clicks its close button (a WM_DELETE_WINDOW message).
//
//   x_close_window <title>      exit 0 when the request was sent, 1 when no such window exists

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <iostream>
#include <string>

#include "x_window_lookup.hpp"

using vorlane::testing::find_window;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: x_close_window <title>\n";
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "no display\n";
        return 2;
    }
    const Window window = find_window(display, DefaultRootWindow(display), argv[1]);
    if (window == 0) {
        XCloseDisplay(display);
        return 1;
    }
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
