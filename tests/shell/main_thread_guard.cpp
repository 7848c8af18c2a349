// Test hook preloaded (LD_PRELOAD) into the program: the page's objects (WebKit's and JavaScriptCore's)
// may only be touched on the main thread, and the program stops at once, with a line naming the call,
// when a call reaches them from any other thread. The window tests thus see such a call as a crash
// every time, where it would otherwise only corrupt WebKit's heap now and then.

#include <dlfcn.h>
#include <jsc/jsc.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void require_main_thread(const char* call) {
    if (syscall(SYS_gettid) == getpid()) return;
    std::fprintf(stderr, "%s called off the main thread\n", call);
    std::abort();
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool belongs_to_the_page(gpointer object) {
    const char* type = G_OBJECT_TYPE_NAME(object);
    return std::strncmp(type, "JSC", 3) == 0 || std::strncmp(type, "WebKit", 6) == 0;
}

}  // namespace

extern "C" {

JSCValue* jsc_value_new_string(JSCContext* context, const char* text) {
    require_main_thread("jsc_value_new_string");
    static const auto call = next<JSCValue* (*)(JSCContext*, const char*)>("jsc_value_new_string");
    return call(context, text);
}

void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
    require_main_thread("webkit_script_message_reply_return_value");
    static const auto call =
        next<void (*)(WebKitScriptMessageReply*, JSCValue*)>("webkit_script_message_reply_return_value");
    call(reply, value);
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
