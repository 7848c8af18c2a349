#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"
#include "shell/page_origin.hpp"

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

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self);
    void receive(JSCValue* message, WebKitScriptMessageReply* reply);

    AppHandle& app_;
    Handler handle_;
    const std::string sender_key_;
};

}  // namespace vorlane::shell
