#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/invocation.hpp"

namespace vorlane::shell {

// The page's way to the program: a script run at document start gives the page `window.__VORLANE__`
// (`desktop`, `invoke(name, args)`, `listen(event, handler)`), and the calls reach `handle`. A call
// that `handle` leaves is refused with the framework's not-found text.
class PageBridge {
public:
    using Handler = std::function<bool(Invocation&)>;

    PageBridge(WebKitUserContentManager* content, AppHandle& app, Handler handle);

    // Hands `payload_json` to the page's listeners of `event`. Main thread only.
    static void emit(WebKitWebView* view, std::string_view event, std::string_view payload_json);

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self);
    void receive(JSCValue* message, WebKitScriptMessageReply* reply);

    AppHandle& app_;
    Handler handle_;
};

}  // namespace vorlane::shell
