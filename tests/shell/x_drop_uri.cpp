// Test helper: drops an address onto the X window titled <title>, as a file manager or a browser does
// when the user drags a file or a link onto it (the XDND protocol, with the address as text/uri-list).
//
//   x_drop_uri <title> <uri>   exit 0 once the window has finished with the drop (accepted or not),
//                              1 when no such window exists, 3 when the window never answered

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

#include "x_window_lookup.hpp"

namespace {

// Goes into the top byte of the second long of XdndEnter, as version << 24.
constexpr long xdnd_version = 5;

// Every atom the drop uses, interned once per connection so the messages and the selection reply
// compare plain numbers.
struct Atoms {
    explicit Atoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)),
          enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)),
          status(XInternAtom(d, "XdndStatus", False)),
          drop(XInternAtom(d, "XdndDrop", False)),
          leave(XInternAtom(d, "XdndLeave", False)),
          finished(XInternAtom(d, "XdndFinished", False)),
          selection(XInternAtom(d, "XdndSelection", False)),
          copy(XInternAtom(d, "XdndActionCopy", False)),
          uri_list(XInternAtom(d, "text/uri-list", False)),
          targets(XInternAtom(d, "TARGETS", False)) {}
    Atom aware, enter, position, status, drop, leave, finished, selection, copy, uri_list, targets;
};

// Sends a 32-bit client message with five longs straight to `target`; with an empty event mask it
// reaches the client that created that window, and the flush puts it on the wire at once since no
// reply is awaited.
void send_message(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    const long data[] = {l0, l1, l2, l3, l4};
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// Hands the dragged data to the window that asks for it.
void answer_request(Display* display, const Atoms& atoms, const XSelectionRequestEvent& request, const std::string& uri) {
    XEvent reply;
    std::memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // A requestor that names no property gets the data in a property named after the target.
    reply.xselection.property = request.property != None ? request.property : request.target;
    if (request.target == atoms.uri_list) {
        // text/uri-list ends each line with CR LF, so the single address becomes one full line.
        const std::string list = uri + "\r\n";
        XChangeProperty(display, request.requestor, reply.xselection.property, atoms.uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    } else if (request.target == atoms.targets) {
        const Atom offered[] = {atoms.targets, atoms.uri_list};
        XChangeProperty(display, request.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
    } else {
        // Any other target is refused by answering with no property.
        reply.xselection.property = None;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

// Waits for the next event, at most until `deadline`; false when it passed.
bool next_event(Display* display, XEvent& event, std::chrono::steady_clock::time_point deadline) {
    // XPending counts events already read; when there are none, select waits on the connection's
    // socket for the time left and the loop checks again, so a wake-up without an event, or a
    // signal, only costs another round.
    while (XPending(display) == 0) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        timeval timeout{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(display), &readable);
        select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &timeout);
    }
    XNextEvent(display, &event);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: x_drop_uri <title> <uri>\n";
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "no display\n";
        return 2;
    }
    const Atoms atoms(display);
    const Window root = DefaultRootWindow(display);
    const Window target = vorlane::testing::find_window(display, root, argv[1]);
    if (target == 0) return 1;
    // An unmapped 1 x 1 window stands as the drag source: it owns XdndSelection, so the target's
    // requests for the data come here as SelectionRequest events.
    const Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

    XWindowAttributes attributes;
    XGetWindowAttributes(display, target, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    // XdndPosition carries root coordinates, so the target's centre is translated: a 400 x 300
    // window at (100, 50) gives (300, 200), sent as 300 << 16 | 200.
    XTranslateCoordinates(display, target, root, attributes.width / 2, attributes.height / 2, &x, &y, &child);

    // With bit 0 of the second long clear, the offered types are the ones in longs 3 to 5; only
    // text/uri-list is offered.
    send_message(display, target, atoms.enter, static_cast<long>(source), xdnd_version << 24,
                 static_cast<long>(atoms.uri_list), None, None);
    send_message(display, target, atoms.position, static_cast<long>(source), 0, (x << 16) | y, CurrentTime,
                 static_cast<long>(atoms.copy));

    // A single deadline covers the whole exchange, the data request and the finish included.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool dropped = false;
    for (XEvent event; next_event(display, event, deadline);) {
        if (event.type == SelectionRequest) {
            answer_request(display, atoms, event.xselectionrequest, argv[2]);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status && !dropped) {
            dropped = true;
            // Bit 0 of the status's second long tells whether the target will accept the drop
            // here.
            const bool accepted = (event.xclient.data.l[1] & 1) != 0;
            if (accepted) {
                send_message(display, target, atoms.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
            } else {
                // A refusal ends the exchange with XdndLeave and still counts as the window having
                // finished with it.
                send_message(display, target, atoms.leave, static_cast<long>(source), 0, 0, 0, 0);
                std::cout << "refused\n";
                return 0;
            }
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            std::cout << "dropped\n";
            return 0;
        }
    }
    std::cerr << "the window never finished with the drop\n";
    return 3;
}
