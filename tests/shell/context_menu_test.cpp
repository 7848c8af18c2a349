/*
 * Checks remove_page_loads against menus built the way the web view builds its own. menu_of turns
 * a list of stock actions into a menu, the call under test edits that menu in place, and
 * actions_of reads it back as a list to compare with the expected one. The tests expect the call
 * to return false when nothing is left in the menu and true when items remain.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/context_menu.hpp"
#include "support/glib_handles.hpp"

namespace vorlane::shell {
namespace {

using Action = WebKitContextMenuAction;
// Stands for a separator in the action lists. No stock item is made for this value; menu_of
// appends a separator item in its place.
constexpr Action separator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

// A menu of stock items as the web view builds its own, a separator where `separator` stands.
GObjectPtr<WebKitContextMenu> menu_of(const std::vector<Action>& actions) {
    GObjectPtr<WebKitContextMenu> menu(webkit_context_menu_new());
    for (Action action : actions) {
        webkit_context_menu_append(menu.get(), action == separator
                                                   ? webkit_context_menu_item_new_separator()
                                                   : webkit_context_menu_item_new_from_stock_action(action));
    }
    return menu;
}

// Maps each separator item back to `separator`, so the result compares directly with a list given
// to menu_of.
std::vector<Action> actions_of(WebKitContextMenu* menu) {
    std::vector<Action> actions;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        actions.push_back(webkit_context_menu_item_is_separator(entry)
                              ? separator
                              : webkit_context_menu_item_get_stock_action(entry));
    }
    return actions;
}

// Back, forward, stop and reload are all removed, so the menu ends empty and the call is expected
// to return false.
TEST(ContextMenu, APageMenuOffersNeitherReloadNorAStepThroughTheHistory) {
    auto menu = menu_of({WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                         WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD});
    EXPECT_FALSE(remove_page_loads(menu.get()));
    EXPECT_TRUE(actions_of(menu.get()).empty());
}

TEST(ContextMenu, ALinkMenuKeepsItsCopyItemsButOpensNothing) {
    auto menu =
        menu_of({WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                 WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
                 separator, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD});
    EXPECT_TRUE(remove_page_loads(menu.get()));
    EXPECT_EQ(actions_of(menu.get()), (std::vector<Action>{WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
                                                           WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD}));
}

// Traced: the leading reload and its separator go; cut, copy and paste stay; removing go-forward
// leaves two separators in a row, which become one; select-all stays; the trailing separator goes.
TEST(ContextMenu, AFieldMenuKeepsItsEditingItemsWithASeparatorOnlyBetweenThem) {
    auto menu =
        menu_of({WEBKIT_CONTEXT_MENU_ACTION_RELOAD, separator, WEBKIT_CONTEXT_MENU_ACTION_CUT,
                 WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, separator,
                 WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, separator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, separator});
    EXPECT_TRUE(remove_page_loads(menu.get()));
    EXPECT_EQ(
        actions_of(menu.get()),
        (std::vector<Action>{WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                             WEBKIT_CONTEXT_MENU_ACTION_PASTE, separator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
}

}  // namespace
}  // namespace vorlane::shell
