/* The floor that the program's start-up, memory and idle cost are measured against: one GTK window
 * holding one WebKitGTK view, with the web view's defaults, showing the built interface from a folder
 * through the same origin as the program. It lets WebKitWebDriver attach, as the program does under test.
 * With "never", the page is never composited (as the program does where only software rendering exists).
 *   minimal_shell <web/dist folder> [never] */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char *dist;
static WebKitWebView *view;

static const char *content_type(const char *path) {
    if (g_str_has_suffix(path, ".js")) return "text/javascript";
    if (g_str_has_suffix(path, ".css")) return "text/css";
    if (g_str_has_suffix(path, ".png")) return "image/png";
    if (g_str_has_suffix(path, ".ico")) return "image/x-icon";
    return "text/html";
}

/* A file of the folder, or index.html for any path that names none (history routing). */
static void serve(WebKitURISchemeRequest *request, gpointer unused) {
    (void)unused;
    const char *path = webkit_uri_scheme_request_get_path(request);
    char *file = g_build_filename(dist, path, NULL);
    if (!g_file_test(file, G_FILE_TEST_IS_REGULAR)) {
        g_free(file);
        file = g_build_filename(dist, "index.html", NULL);
    }
    gchar *body = NULL;
    gsize size = 0;
    GError *error = NULL;
    if (!g_file_get_contents(file, &body, &size, &error)) {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    } else {
        GInputStream *stream = g_memory_input_stream_new_from_data(body, (gssize)size, g_free);
        webkit_uri_scheme_request_finish(request, stream, (gint64)size, content_type(file));
        g_object_unref(stream);
    }
    g_free(file);
}

static WebKitWebView *automation_view(WebKitAutomationSession *session, gpointer unused) {
    (void)session, (void)unused;
    return view;
}

static void automation_started(WebKitWebContext *context, WebKitAutomationSession *session, gpointer unused) {
    (void)context, (void)unused;
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), NULL);
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) return 2;
    dist = argv[1];
    WebKitWebContext *context = webkit_web_context_get_default();
    WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "vorlane");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vorlane");
    webkit_web_context_register_uri_scheme(context, "vorlane", serve, NULL, NULL);
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), NULL);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Minimal shell");
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 850);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "is-controlled-by-automation", TRUE, NULL));
    if (argc > 2 && g_str_equal(argv[2], "never"))
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, "vorlane://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
