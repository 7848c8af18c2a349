/*
 * Checks that a Guarded value is poisoned only when an exception leaves the scope while an access
 * from lock() is alive, and that an exception thrown after the access is gone leaves it usable.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/guarded.hpp"

namespace vorlane {
namespace {

TEST(Guarded, BecomesUnusableWhenAHolderFailsWhileHoldingIt) {
    Guarded<int> value(1);
    {
        auto access = value.lock();
        ASSERT_TRUE(access);
        *access = 2;
    }
    EXPECT_FALSE(value.unusable());

    EXPECT_THROW(
        {
            auto access = value.lock();
            *access = 3;
            throw std::runtime_error("holder fails");
        },
        std::runtime_error);

    EXPECT_TRUE(value.unusable());
    EXPECT_FALSE(value.lock());  // for good
    // A second refused lock shows the first refusal did not reset the state.
    EXPECT_FALSE(value.lock());
}

TEST(Guarded, AFailureOutsideTheLockLeavesItUsable) {
    Guarded<int> value(1);
    try {
        { auto access = value.lock(); }
        throw std::runtime_error("after release");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(value.lock());
}

}  // namespace
}  // namespace vorlane
