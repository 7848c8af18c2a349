#include "shell/page_bridge.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "shell/main_thread.hpp"
#include "shell/page_call.hpp"
#include "support/glib_handles.hpp"
#include "support/json.hpp"
#include "support/secret_text.hpp"

namespace vorlane::shell {

namespace {

constexpr const char* channel_name = "vorlane";

// Runs before any script of the page. Answers come back as {"ok":true,"value":...} or
// {"ok":false,"error":"<French text>"} (with "lasting":true for a failure that trying again cannot
// mend), carried as the text of the reply's error: WebKit hands that text over as it is, where a reply
// value would have to belong to the script context that WebKit holds at the time of the answer, one it
// lets go after ten idle seconds and makes anew. A refusal rejects with its text as a plain string, a
// lasting one with {error: <text>, lasting: true}; a failure of WebKit's own rejects with WebKit's
// error as it is, never a string, so that the page reads it as a failure to reach the program. A listener of an
// event that returns true takes the event over, and the native side that asked is told so.
// Every message starts with this run's sender key, which only this script holds: the program
// refuses a message without it, whatever frame or document sends it.
constexpr std::string_view sender_key_placeholder = "@SENDER_KEY@";
constexpr const char* bridge_script = R"JS((() => {
  "use strict";
  if (window.__VORLANE__ || !window.webkit || !window.webkit.messageHandlers) return;
  const channel = window.webkit.messageHandlers.vorlane;
  const senderKey = "@SENDER_KEY@";
  const listeners = new Map();
  const unpack = (failure) => {
    let answer;
    try {
      answer = JSON.parse(String(failure && failure.message ? failure.message : failure));
    } catch {
      answer = undefined;
    }
    if (answer === null || typeof answer !== "object" || typeof answer.ok !== "boolean") {
      throw typeof failure === "string" ? new Error(failure) : failure;
    }
    if (answer.ok) return answer.value;
    throw answer.lasting === true ? { error: answer.error, lasting: true } : answer.error;
  };
  const bridge = {
    desktop: true,
    invoke(name, args) {
      const opening = JSON.stringify({ name: String(name) }).slice(0, -1) + ',"args":';
      let written;
      try {
        written = JSON.stringify(args === undefined ? {} : args);
      } catch {
        written = undefined;
      }
      // Arguments that JSON cannot hold (a cycle, too deep for this writer) reach the command as
      // unreadable text, and the command answers with its own refusal.
      const message = opening + (written === undefined ? "" : written) + "}";
      return channel.postMessage(senderKey + message).then(unpack, unpack);
    },
    listen(event, handler) {
      const key = String(event);
      if (!listeners.has(key)) listeners.set(key, new Set());
      const subscription = (payload) => handler(payload);
      listeners.get(key).add(subscription);
      return () => { listeners.get(key).delete(subscription); };
    },
  };
  Object.defineProperty(bridge, "__emit", {
    value(event, payload) {
      let taken = false;
      for (const subscription of [...(listeners.get(event) || [])]) {
        try { taken = subscription(payload) === true || taken; } catch (error) { console.error(error); }
      }
      return taken;
    },
  });
  Object.defineProperty(window, "__VORLANE__", { value: Object.freeze(bridge) });
})();)JS";

// The text of a page message, which may hold a token: overwritten before it is released.
void wipe_and_free(char* text) {
    wipe(text, std::strlen(text));
    g_free(text);
}
using WipedText = Handle<char*, wipe_and_free>;

using ReplyRef =
    SharedHandle<WebKitScriptMessageReply, webkit_script_message_reply_ref, webkit_script_message_reply_unref>;
using UserScript = SharedHandle<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;

// One pending call's way back to the page, held by the worker that answers; it is released on the
// main thread.
std::shared_ptr<ReplyRef> hold_reply(WebKitScriptMessageReply* reply) {
    return std::shared_ptr<ReplyRef>(new ReplyRef(ReplyRef::borrow(reply)),
                                     [](ReplyRef* held) { run_on_main_thread([held] { delete held; }); });
}

// 32 random bytes as hexadecimal text.
std::string new_sender_key() {
    unsigned char bytes[32];
    for (std::size_t filled = 0; filled < sizeof bytes;) {
        const ssize_t count = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (count > 0)
            filled += static_cast<std::size_t>(count);
        else if (errno != EINTR)
            throw std::runtime_error("no random bytes for the page bridge");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    for (const unsigned char byte : bytes) {
        key += digits[byte >> 4];
        key += digits[byte & 0xF];
    }
    return key;
}

std::string script_with_key(std::string_view key) {
    std::string script(bridge_script);
    script.replace(script.find(sender_key_placeholder), sender_key_placeholder.size(), key);
    return script;
}

// Compares in a time that does not depend on where the texts differ.
bool starts_with_key(std::string_view text, std::string_view key) {
    if (text.size() < key.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(text[i] ^ key[i]);
    return difference == 0;
}

std::string emit_script(std::string_view event, std::string_view payload_json) {
    return "window.__VORLANE__ && window.__VORLANE__.__emit(" + json_string(event) + ", " + std::string(payload_json) +
           ")";
}

Responder responder_for(std::shared_ptr<ReplyRef> pending) {
    return Responder([pending = std::move(pending)](const Answer& answer) {
        run_on_main_thread([pending, text = answer_text(answer)] {
            webkit_script_message_reply_return_error_message(pending->get(), text.c_str());
        });
    });
}

}  // namespace

// One event handed to the page with a question: answered once, by the page or by the end of the wait,
// whichever comes first. Held by the evaluation and by the deadline, on the main thread.
struct PageBridge::PageQuestion {
    explicit PageQuestion(std::function<void(bool)> to_answer) : answer(std::move(to_answer)) {}

    void settle(bool taken) {
        if (!answer) return;
        const auto pending = std::exchange(answer, nullptr);
        g_cancellable_cancel(cancellable.get());
        pending(taken);
    }

    static gboolean on_deadline(gpointer held) {
        (*static_cast<std::shared_ptr<PageQuestion>*>(held))->settle(false);
        return G_SOURCE_REMOVE;
    }

    static void on_evaluated(GObject* view, GAsyncResult* result, gpointer held) {
        const std::unique_ptr<std::shared_ptr<PageQuestion>> question(
            static_cast<std::shared_ptr<PageQuestion>*>(held));
        const GObjectPtr<JSCValue> value(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
        (*question)->settle(value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get()));
    }

    static void release(gpointer held) { delete static_cast<std::shared_ptr<PageQuestion>*>(held); }

    std::function<void(bool)> answer;
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
};

PageBridge::PageBridge(WebKitUserContentManager* content, const PageOrigin& origin, AppHandle& app, Handler handle)
    : app_(app), handle_(std::move(handle)), sender_key_(new_sender_key()) {
    // Only the top-level document of the page's own origin gets the bridge.
    const char* allowed[] = {origin.pattern().c_str(), nullptr};
    const UserScript script(webkit_user_script_new(script_with_key(sender_key_).c_str(),
                                                   WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(content, channel_name, nullptr);
    on_message_ =
        SignalConnection(content, "script-message-with-reply-received::vorlane", G_CALLBACK(on_message), this);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
    static_cast<PageBridge*>(self)->receive(message, reply);
    return TRUE;
}

void PageBridge::receive(JSCValue* message, WebKitScriptMessageReply* reply) {
    const auto responder = responder_for(hold_reply(reply));
    const WipedText text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
    if (!text || !starts_with_key(text.get(), sender_key_)) {
        responder.reject("message refused: it does not come from the program's page");
        return;
    }
    auto call = read_page_call(std::string_view(text.get()).substr(sender_key_.size()));
    if (!call) {
        responder.reject("invalid call from the page");
        return;
    }
    Invocation invocation{std::move(call->name), std::move(call->arguments), responder, &app_};
    const std::string name = invocation.name;
    if (!handle_(invocation)) responder.reject("command " + name + " not found");
}

void PageBridge::emit(WebKitWebView* view, std::string_view event, std::string_view payload_json) {
    const std::string script = emit_script(event, payload_json);
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void PageBridge::ask(WebKitWebView* view, std::string_view event, std::chrono::milliseconds wait,
                     std::function<void(bool)> answer) {
    auto question = std::make_shared<PageQuestion>(std::move(answer));
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()), PageQuestion::on_deadline,
                       new std::shared_ptr<PageQuestion>(question), PageQuestion::release);
    const std::string script = "(" + emit_script(event, "null") + ") === true";
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        question->cancellable.get(), PageQuestion::on_evaluated,
                                        new std::shared_ptr<PageQuestion>(question));
}

}  // namespace vorlane::shell
