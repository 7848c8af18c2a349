#include "shell/context_menu.hpp"

#include <initializer_list>

namespace vorlane::shell {

namespace {

bool loads_or_leaves_page(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return true;
        default: return false;
    }
}

// Whether the item at `position` goes: a page load, or a separator with nothing to separate.
bool goes(WebKitContextMenu* menu, guint position) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, position);
    if (!webkit_context_menu_item_is_separator(item)) {
        return loads_or_leaves_page(webkit_context_menu_item_get_stock_action(item));
    }
    const guint count = webkit_context_menu_get_n_items(menu);
    return position == 0 || position + 1 == count ||
           webkit_context_menu_item_is_separator(webkit_context_menu_get_item_at_position(menu, position + 1));
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return remove_page_loads(menu) ? FALSE : TRUE;
}

}  // namespace

bool remove_page_loads(WebKitContextMenu* menu) {
    // Page loads first, then the separators that they leave without a neighbour on one side.
    for (bool separators : {false, true}) {
        for (guint position = webkit_context_menu_get_n_items(menu); position-- > 0;) {
            WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, position);
            if (webkit_context_menu_item_is_separator(item) == separators && goes(menu, position)) {
                webkit_context_menu_remove(menu, item);
            }
        }
    }
    return webkit_context_menu_get_n_items(menu) > 0;
}

void keep_context_menu_on_page(WebKitWebView* view) {
    // The view lives as long as the window that holds it, and the handler needs nothing else.
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace vorlane::shell
