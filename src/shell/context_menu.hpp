#pragma once

#include <webkit2/webkit2.h>

namespace vorlane::shell {

// Takes out of `menu` the items that would load the page again or step away from it (back, forward,
// stop, reload, opening a link, an image, a frame or a medium), and the separators left at an edge or
// next to another. Answers whether any item remains.
bool remove_page_loads(WebKitContextMenu* menu);

// Keeps `view`'s own menu (a right click) on the page: the page is the program's, not a web site that
// the user reloads or walks through; the work it holds is left only through the page's own questions.
// No menu is shown when none of its items remains.
void keep_context_menu_on_page(WebKitWebView* view);

}  // namespace vorlane::shell
