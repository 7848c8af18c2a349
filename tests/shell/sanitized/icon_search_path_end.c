// Hook preloaded into the program for the address-sanitized window runs only. The tray library, when no
// tray host is on the bus, looks for the icon's folder in the icon theme's search path and reads on past
// the array's terminator until it meets a word that is not zero. Under the sanitizer's allocator that
// word lies in unmapped memory and the program dies at start; here the array gets a second terminator
// preceded by a harmless folder name, so the library's read stops inside the array.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gtk/gtk.h>

void gtk_icon_theme_get_search_path(GtkIconTheme* theme, gchar*** path, gint* count) {
    static void (*next)(GtkIconTheme*, gchar***, gint*);
    if (next == NULL)
        next = (void (*)(GtkIconTheme*, gchar***, gint*))dlsym(RTLD_NEXT, "gtk_icon_theme_get_search_path");
    gchar** found = NULL;
    gint length = 0;
    next(theme, &found, &length);
    gchar** padded = g_new0(gchar*, length + 3);
    for (gint index = 0; index < length; index++) padded[index] = found[index];
    g_free(found);
    padded[length + 1] = g_strdup("/nonexistent-icon-folder");
    if (path != NULL)
        *path = padded;
    else
        g_strfreev(padded);
    if (count != NULL) *count = length;
}
