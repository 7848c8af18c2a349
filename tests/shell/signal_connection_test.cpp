/*
 * Checks that SignalConnection connects a handler for as long as it lives, carries that link when
 * moved, and keeps its own reference to the object.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "support/glib_handles.hpp"

namespace vorlane {
namespace {

void count_activation(GSimpleAction*, GVariant*, gpointer count) { ++*static_cast<int*>(count); }

TEST(SignalConnection, TheHandlerRunsOnlyWhileItsConnectionLives) {
    int count = 0;
    GObjectPtr<GSimpleAction> action(g_simple_action_new("act", nullptr));
    {
        // The first two activations are counted. The move leaves only `moved` connected. The
        // activation after the block is not counted, so the count ends at 2.
        SignalConnection connection(action.get(), "activate", G_CALLBACK(count_activation), &count);
        g_action_activate(G_ACTION(action.get()), nullptr);
        SignalConnection moved = std::move(connection);
        g_action_activate(G_ACTION(action.get()), nullptr);
    }
    g_action_activate(G_ACTION(action.get()), nullptr);
    EXPECT_EQ(count, 2);
}

TEST(SignalConnection, KeepsItsObjectAliveUntilItGoes) {
    int count = 0;
    GSimpleAction* action = g_simple_action_new("act", nullptr);
    SignalConnection connection(action, "activate", G_CALLBACK(count_activation), &count);
    g_object_unref(action);  // the creator's reference: the connection's keeps the object
    // Still a live action here, since only the connection's reference holds it.
    ASSERT_TRUE(G_IS_SIMPLE_ACTION(action));
    g_action_activate(G_ACTION(action), nullptr);
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace vorlane
