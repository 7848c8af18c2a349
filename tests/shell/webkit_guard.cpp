// Test hook preloaded (LD_PRELOAD) into the program: it stops the program at once, with a line naming
// the call, on each use of WebKit's objects that would otherwise only corrupt WebKit's heap now and
// then, so that the window tests see it as a crash every time:
//   - a call that reaches the page's objects (WebKit's and JavaScriptCore's) off the main thread;
//   - a reply value that does not belong to the script context that WebKit holds for script messages
//     at the time of the reply. WebKit reads the value with that context, and lets it go after ten
//     idle seconds to make a new one, with an engine of its own, when it next needs one.

#include <dlfcn.h>
#include <jsc/jsc.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <JavaScriptCore/JSContextRef.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// WebKit's own accessor of a context's engine context, exported by JavaScriptCore for WebKit.
JSGlobalContextRef jscContextGetJSContext(JSCContext* context);

namespace {

[[noreturn]] void stop(const char* call, const char* fault) {
    std::fprintf(stderr, "%s %s\n", call, fault);
    std::abort();
}

void require_main_thread(const char* call) {
    if (syscall(SYS_gettid) != getpid()) stop(call, "called off the main thread");
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool belongs_to_the_page(gpointer object) {
    const char* type = G_OBJECT_TYPE_NAME(object);
    return std::strncmp(type, "JSC", 3) == 0 || std::strncmp(type, "WebKit", 6) == 0;
}

// The engine context that WebKit made last, and the one of the reply value that it reads now, if any.
// Both are only touched on the main thread.
JSGlobalContextRef latest_context = nullptr;
JSGlobalContextRef replying_from = nullptr;

}  // namespace

extern "C" {

JSGlobalContextRef JSGlobalContextCreate(JSClassRef global_class) {
    static const auto call = next<JSGlobalContextRef (*)(JSClassRef)>("JSGlobalContextCreate");
    if (replying_from != nullptr) {
        stop("webkit_script_message_reply_return_value", "with a value of a script context that WebKit let go");
    }
    latest_context = call(global_class);
    return latest_context;
}

JSCValue* jsc_value_new_string(JSCContext* context, const char* text) {
    require_main_thread("jsc_value_new_string");
    static const auto call = next<JSCValue* (*)(JSCContext*, const char*)>("jsc_value_new_string");
    return call(context, text);
}

void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
    const char* name = "webkit_script_message_reply_return_value";
    require_main_thread(name);
    const JSGlobalContextRef context = jscContextGetJSContext(jsc_value_get_context(value));
    if (latest_context != nullptr && context != latest_context) {
        stop(name, "with a value of a script context other than WebKit's");
    }
    static const auto call = next<void (*)(WebKitScriptMessageReply*, JSCValue*)>(name);
    replying_from = context;
    call(reply, value);
    replying_from = nullptr;
}

void webkit_script_message_reply_return_error_message(WebKitScriptMessageReply* reply, const char* message) {
    const char* name = "webkit_script_message_reply_return_error_message";
    require_main_thread(name);
    static const auto call = next<void (*)(WebKitScriptMessageReply*, const char*)>(name);
    call(reply, message);
}

void webkit_script_message_reply_unref(WebKitScriptMessageReply* reply) {
    require_main_thread("webkit_script_message_reply_unref");
    static const auto call = next<void (*)(WebKitScriptMessageReply*)>("webkit_script_message_reply_unref");
    call(reply);
}

void webkit_web_view_evaluate_javascript(WebKitWebView* view, const char* script, gssize length, const char* world,
                                         const char* source, GCancellable* cancellable, GAsyncReadyCallback done,
                                         gpointer data) {
    require_main_thread("webkit_web_view_evaluate_javascript");
    static const auto call = next<void (*)(WebKitWebView*, const char*, gssize, const char*, const char*, GCancellable*,
                                           GAsyncReadyCallback, gpointer)>("webkit_web_view_evaluate_javascript");
    call(view, script, length, world, source, cancellable, done, data);
}

void g_object_unref(gpointer object) {
    if (object != nullptr && belongs_to_the_page(object)) require_main_thread("g_object_unref");
    static const auto call = next<void (*)(gpointer)>("g_object_unref");
    call(object);
}

}  // extern "C"
