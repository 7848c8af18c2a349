/*
 * Declares the main window and the options for its web view. MainWindow implements Window over a
 * GTK window and WebKit view, and forwards page events and questions to PageBridge. Its members
 * are ordered for destruction: the connections and download saver, declared last, go before the
 * window, which takes the view with it; then come the bridge and the web context.
 */
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/downloads.hpp"
#include "shell/page_bridge.hpp"
#include "shell/window.hpp"
#include "support/glib_handles.hpp"

namespace vorlane::shell {

struct WebViewOptions {
    // Where the web view keeps its own data (storage, cache).
    std::string data_dir;
    // Lets WebKitWebDriver drive this window.
    bool automation = false;
};

// The application's window: a GTK window holding the web view that shows the page.
class MainWindow final : public Window {
public:
    using EventHandler = std::function<void(Window&, WindowEvent&)>;

    // Loads the page and shows the window before returning. The bridge keeps a reference to `app`,
    // so `app` must outlive the window.
    MainWindow(GtkApplication* application, const AppContext& context, const WebViewOptions& options, AppHandle& app,
               PageBridge::Handler invoke, EventHandler on_event);
    ~MainWindow() override;
    // Not copyable: the signal handlers and the download callback hold `this`.
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Main thread only, as PageBridge::emit is.
    void emit(std::string_view event, std::string_view payload_json);
    // See `PageBridge::ask`.
    void ask(std::string_view event, std::chrono::milliseconds wait, std::function<void(bool)> answer);

    std::string_view label() const override { return label_; }
    std::optional<bool> is_maximized() const override;
    std::optional<bool> is_fullscreen() const override;
    std::optional<Rect> monitor_work_area() const override;
    std::optional<Size> outer_size() const override;
    std::optional<Size> inner_size() const override;
    void set_min_size(Size size) override;
    void set_size(Size inner) override;
    void set_position(Point outer) override;
    void show() override;
    void focus() override;
    void hide() override;

private:
    WebKitWebContext* create_web_context(const AppContext& context, const WebViewOptions& options);
    void build_window(GtkApplication* application, const WindowSettings& settings);
    // The window's GTK scale factor, at least 1.
    int scale() const;
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_scale_changed(GObject*, GParamSpec*, gpointer self);
    static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);

    std::string label_;
    std::string product_name_;
    std::string version_;
    EventHandler on_event_;
    // The view's navigation policy handler holds this member's address.
    PageOrigin page_origin_;
    // Declared before bridge_ and window_, so it is destroyed after both.
    GObjectPtr<WebKitWebContext> web_context_;
    std::unique_ptr<PageBridge> bridge_;
    // Destroying the window also destroys the view inside it.
    Handle<GtkWidget*, gtk_widget_destroy> window_;
    WebKitWebView* view_ = nullptr;  // inside the window, which owns it
    // Last, so that no handler outlives the window's state.
    std::unique_ptr<DownloadSaver> downloads_;
    SignalConnection on_delete_;
    SignalConnection on_scale_changed_;
    SignalConnection on_automation_started_;
    // One create-web-view connection per automation session started.
    std::vector<SignalConnection> automation_sessions_;
};

}  // namespace vorlane::shell
