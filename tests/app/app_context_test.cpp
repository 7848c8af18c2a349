/*
 * Checks that a context built from empty input carries the fixed product name, version, package
 * name, description and identifier.
 */
#include <gtest/gtest.h>

#include "app/app_context.hpp"

namespace vorlane {
namespace {

TEST(AppContext, CarriesTheApplicationIdentity) {
    const auto context = build_app_context({});
    EXPECT_EQ(context.product_name, "Vorlane Client");
    EXPECT_EQ(context.version, "0.10.4");
    EXPECT_EQ(context.package_name, "vorlane");
    EXPECT_EQ(context.package_description, "Vorlane — moteur Discord local");
    EXPECT_EQ(context.identifier, "app.vorlane.client");
}

}  // namespace
}  // namespace vorlane
