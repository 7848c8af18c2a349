/*
 * Builds the application's window. It sets up a WebKit web context with its own data and cache
 * directories, a page bridge on a fresh content manager, and a web view confined to the page's
 * origin, inside a GTK window that loads the page and shows it. GTK's close request and
 * scale-factor change become WindowEvents handed to the one event handler, and a close the handler
 * prevents is stopped. Sizes and positions cross the Window interface in device pixels, multiplied
 * or divided by the window's scale factor on the way to or from GTK's logical units. When
 * automation is enabled, each automation session is named after the product and given this
 * window's view.
 */
#include "shell/main_window.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/graphics.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/context_menu.hpp"
#include "support/glib_handles.hpp"

namespace vorlane::shell {

namespace {

using ApplicationInfo = SharedHandle<WebKitApplicationInfo, webkit_application_info_ref, webkit_application_info_unref>;

// A text GDK cannot parse falls back to opaque black rather than the zeroed, fully transparent
// colour.
GdkRGBA colour_of(const std::string& hex) {
    GdkRGBA colour{};
    if (!gdk_rgba_parse(&colour, hex.c_str())) colour = GdkRGBA{0, 0, 0, 1};
    return colour;
}

// Paints the window itself with the page's background, so that nothing white shows before it paints.
void paint_background(GtkWidget* window, const std::string& hex) {
    // The style context takes its own reference to the provider, so this handle may release it
    // when the function returns.
    GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
    const std::string rule = "window { background-color: " + hex + "; }";
    gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The development server's address when one is set; otherwise the packaged assets' origin, served
// by the scheme that create_web_context registers in that same case.
std::string page_url(const AppContext& context) {
    return context.development_url ? *context.development_url : std::string(asset_origin_url);
}

// Compositing the page through a software rasterizer costs more memory and processor time than
// painting it directly: the page is composited only where a graphics device does it.
void choose_rendering(WebKitWebView* view) {
    if (platform::hardware_rendering_available()) return;
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace

MainWindow::MainWindow(GtkApplication* application, const AppContext& context, const WebViewOptions& options,
                       AppHandle& app, PageBridge::Handler invoke, EventHandler on_event)
    : label_(context.main_window.label),
      product_name_(context.product_name),
      version_(context.version),
      on_event_(std::move(on_event)),
      page_origin_(page_url(context)) {
    // The web context comes first because the view is created with it.
    web_context_.reset(create_web_context(context, options));
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // The bridge adds its script and message handler to the content manager before the view
    // exists, so they are in place for the first load.
    bridge_ = std::make_unique<PageBridge>(content.get(), page_origin_, app, std::move(invoke));
    // These are given to g_object_new because the view takes them at construction; `content` drops
    // only this function's reference at the end.
    view_ =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "user-content-manager",
                                     content.get(), "is-controlled-by-automation", options.automation, nullptr));
    // The policy handler keeps the address of page_origin_, a member, so it stays valid for as
    // long as this window does.
    confine_navigation(view_, page_origin_);
    keep_context_menu_on_page(view_);
    downloads_ = std::make_unique<DownloadSaver>(
        web_context_.get(), [this](std::string_view event, std::string_view payload) { emit(event, payload); });
    choose_rendering(view_);
    // The same colour is painted behind the view in build_window, so nothing white shows before
    // the page draws.
    const auto background = colour_of(context.main_window.background);
    webkit_web_view_set_background_color(view_, &background);

    build_window(application, context.main_window);
    // The window's container takes the view over; this is what lets view_ stay a plain pointer.
    gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, page_url(context).c_str());
    gtk_widget_show_all(window_.get());
}

// The window goes first, with the web view in it, then the bridge, then the web context.
MainWindow::~MainWindow() = default;

// Returns a new reference that the constructor stores in web_context_. For example, a data_dir of
// /x/data gives /x/data/cache as the cache directory.
WebKitWebContext* MainWindow::create_web_context(const AppContext& context, const WebViewOptions& options) {
    const auto cache_dir = (std::filesystem::path(options.data_dir) / "cache").string();
    GObjectPtr<WebKitWebsiteDataManager> data(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", options.data_dir.c_str(),
                     "base-cache-directory", cache_dir.c_str(), nullptr)));
    auto* web_context = webkit_web_context_new_with_website_data_manager(data.get());
    if (!context.development_url) register_asset_scheme(web_context, context);
    if (options.automation) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        // Passes this, so the handler can reach product_name_ and view_ when a session starts.
        on_automation_started_ =
            SignalConnection(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return web_context;
}

void MainWindow::build_window(GtkApplication* application, const WindowSettings& settings) {
    window_.reset(gtk_application_window_new(application));
    gtk_window_set_title(GTK_WINDOW(window_.get()), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_.get()), settings.inner_size.width, settings.inner_size.height);
    GdkGeometry minimum{};
    minimum.min_width = settings.min_inner_size.width;
    minimum.min_height = settings.min_inner_size.height;
    // Only the minimum size in the hints is read, since GDK_HINT_MIN_SIZE is the only flag passed.
    gtk_window_set_geometry_hints(GTK_WINDOW(window_.get()), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    paint_background(window_.get(), settings.background);
    // Both connections are members declared after window_, so they are destroyed before the window
    // is.
    on_delete_ = SignalConnection(window_.get(), "delete-event", G_CALLBACK(on_delete), this);
    on_scale_changed_ = SignalConnection(window_.get(), "notify::scale-factor", G_CALLBACK(on_scale_changed), this);
}

void MainWindow::emit(std::string_view event, std::string_view payload_json) {
    PageBridge::emit(view_, event, payload_json);
}

void MainWindow::ask(std::string_view event, std::chrono::milliseconds wait, std::function<void(bool)> answer) {
    PageBridge::ask(view_, event, wait, std::move(answer));
}

// Returning TRUE from delete-event keeps GTK from destroying the window, so a close the handler
// prevents leaves it open.
gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    WindowEvent event(WindowEvent::Kind::close_requested);
    if (window.on_event_) window.on_event_(window, event);
    return event.close_prevented() ? TRUE : FALSE;
}

void MainWindow::on_scale_changed(GObject*, GParamSpec*, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    WindowEvent event(WindowEvent::Kind::scale_factor_changed);
    if (window.on_event_) window.on_event_(window, event);
}

// Every session asking for a view gets this window's one view; no new view is made.
WebKitWebView* MainWindow::on_automation_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<MainWindow*>(self)->view_;
}

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    const ApplicationInfo info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), window.product_name_.c_str());
    webkit_automation_session_set_application_info(session, info.get());
    // Kept in automation_sessions_ so that the create-web-view connection goes away with the
    // window; one is added per session started.
    window.automation_sessions_.emplace_back(session, "create-web-view", G_CALLBACK(on_automation_view), self);
}

// Clamped to at least 1 so the setters below never divide by zero.
int MainWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(window_.get())); }

std::optional<bool> MainWindow::is_maximized() const {
    // Unlike the other queries, this one always has a value, even before the window is realized.
    return gtk_window_is_maximized(GTK_WINDOW(window_.get())) != FALSE;
}

std::optional<bool> MainWindow::is_fullscreen() const {
    GdkWindow* surface = gtk_widget_get_window(window_.get());
    // No GdkWindow exists until the window is realized; until then there is nothing to read.
    if (surface == nullptr) return std::nullopt;
    return (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

std::optional<Rect> MainWindow::monitor_work_area() const {
    GdkWindow* surface = gtk_widget_get_window(window_.get());
    if (surface == nullptr) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
    if (monitor == nullptr) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const int s = scale();
    // For example, a work area of 1920 by 1050 logical pixels at scale 2 is reported as 3840 by
    // 2100.
    return Rect{{area.x * s, area.y * s}, {area.width * s, area.height * s}};
}

std::optional<Size> MainWindow::outer_size() const {
    GdkWindow* surface = gtk_widget_get_window(window_.get());
    if (surface == nullptr) return std::nullopt;
    GdkRectangle frame{};
    // Frame extents include the decorations around the window, which inner_size leaves out.
    gdk_window_get_frame_extents(surface, &frame);
    return Size{frame.width * scale(), frame.height * scale()};
}

std::optional<Size> MainWindow::inner_size() const {
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window_.get()), &width, &height);
    return Size{width * scale(), height * scale()};
}

void MainWindow::set_min_size(Size size) {
    GdkGeometry minimum{};
    // Integer division: at scale 2 a minimum of 801 by 601 becomes 400 by 300, and anything
    // smaller than the scale becomes 1.
    minimum.min_width = std::max(1, size.width / scale());
    minimum.min_height = std::max(1, size.height / scale());
    gtk_window_set_geometry_hints(GTK_WINDOW(window_.get()), nullptr, &minimum, GDK_HINT_MIN_SIZE);
}

void MainWindow::set_size(Size inner) {
    gtk_window_resize(GTK_WINDOW(window_.get()), std::max(1, inner.width / scale()),
                      std::max(1, inner.height / scale()));
}

void MainWindow::set_position(Point outer) {
    // Not clamped, since a position may be zero or negative: at scale 2, (-3, 5) becomes (-1, 2)
    // because division truncates toward zero.
    gtk_window_move(GTK_WINDOW(window_.get()), outer.x / scale(), outer.y / scale());
}

void MainWindow::show() { gtk_widget_show(window_.get()); }

// Presenting also shows a hidden window and raises it.
void MainWindow::focus() { gtk_window_present(GTK_WINDOW(window_.get())); }

void MainWindow::hide() { gtk_widget_hide(window_.get()); }

}  // namespace vorlane::shell
