#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"
#include "shell/page_origin.hpp"
#include "support/glib_handles.hpp"

namespace vorlane::shell {

// The page's way to the program: a script run at the start of the page's own top-level document gives
// it `window.__VORLANE__` (`desktop`, `invoke(name, args)`, `listen(event, handler)`), and the calls
// reach `handle`. A message that does not carry the key that only this script knows is refused, and so
// is a call that `handle` leaves, with the framework's not-found text.
class PageBridge {
public:
    using Handler = std::function<bool(Invocation&)>;

    PageBridge(WebKitUserContentManager* content, const PageOrigin& origin, AppHandle& app, Handler handle);

    // Hands `payload_json` to the page's listeners of `event`. Main thread only.
    static void emit(WebKitWebView* view, std::string_view event, std::string_view payload_json);
    // Hands `event` to the page's listeners, without payload, and tells `answer`, once, on the main
    // thread, whether one of them took it over: false when none did, when the page cannot be reached,
    // and when it has not answered within `wait`. Main thread only.
    static void ask(WebKitWebView* view, std::string_view event, std::chrono::milliseconds wait,
                    std::function<void(bool)> answer);

private:
    struct PageQuestion;

    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self);
    void receive(JSCValue* message, WebKitScriptMessageReply* reply);

    AppHandle& app_;
    Handler handle_;
    const std::string sender_key_;
    SignalConnection on_message_;  // last: it goes first
};

}  // namespace vorlane::shell
