/*
 * Checks that Handle calls its release function once per held value across moves, assignment,
 * take() and out(), and that SharedHandle keeps the reference count balanced across adoption,
 * copies, borrowing, moves and assignment.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/handle.hpp"

namespace vorlane {
namespace {

std::vector<int> released;
void record_release(int value) { released.push_back(value); }
using Counted = Handle<int, record_release, -1>;

struct Object {
    int references = 1;
};
Object* add_ref(Object* object) {
    ++object->references;
    return object;
}
void unref(Object* object) { --object->references; }
using Shared = SharedHandle<Object, add_ref, unref>;

TEST(Handle, ReleasesEachHandleExactlyOnceWhereverItMoves) {
    released.clear();
    {
        Counted first(1);
        Counted moved(std::move(first));
        EXPECT_FALSE(first);
        Counted assigned(2);
        assigned = std::move(moved);  // 2 goes now, 1 moves on
        EXPECT_EQ(released, std::vector<int>{2});
        Counted given_up(3);
        EXPECT_EQ(given_up.take(), 3);
        Counted filled;
        *filled.out() = 4;
    }
    // 2 went at the assignment; at scope end the locals go in reverse order, so filled releases 4
    // before assigned releases 1, while given_up, moved and first hold nothing.
    EXPECT_EQ(released, (std::vector<int>{2, 4, 1}));
}

TEST(SharedHandle, EachHolderGivesBackTheReferenceItHolds) {
    Object object;  // one reference, the creator's
    {
        Shared owner(&object);  // takes the creator's reference over
        Shared copy = owner;
        Shared borrowed = Shared::borrow(&object);
        EXPECT_EQ(object.references, 3);
        Shared moved(std::move(copy));
        EXPECT_EQ(object.references, 3);
        // Assignment gives back borrowed's reference and takes one from moved, so the count stays
        // 3.
        borrowed = moved;
        EXPECT_EQ(object.references, 3);
    }
    EXPECT_EQ(object.references, 0);
}

}  // namespace
}  // namespace vorlane
