#include <gtest/gtest.h>

#include "support/json.hpp"

namespace vorlane {
namespace {

struct Case {
    const char* text;
    bool accepted;
};

class StrictJson : public ::testing::TestWithParam<Case> {};

TEST_P(StrictJson, AcceptsOnlyOneCleanValue) {
    EXPECT_EQ(parse_json_strictly(GetParam().text).has_value(), GetParam().accepted) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, StrictJson,
                         ::testing::Values(Case{R"({"a":1})", true}, Case{" \t\r\n[1,2] \n", true},
                                           Case{R"("\u00e9t\u00e9")", true}, Case{R"({"a":{"b":[{}]}})", true},
                                           Case{R"({"a":1,"a":1})", false}, Case{R"({"x":{"a":1,"a":2}})", false},
                                           Case{"\xEF\xBB\xBF{}", false}, Case{"{} x", false}, Case{"{}{}", false},
                                           Case{"   ", false}, Case{"", false}, Case{"\"\xC3\x28\"", false},
                                           Case{"{/*c*/}", false}, Case{"\v{}", false}));

TEST(StrictJson, KeepsSiblingObjectsApart) {
    // The same key in two sibling objects is not a duplicate.
    const auto value = parse_json_strictly(R"([{"a":1},{"a":2}])");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, json::parse(R"([{"a":1},{"a":2}])"));
}

TEST(CompactJson, SortsKeysByteWiseAndEscapesControls) {
    const json value = {{"b", "line\nfeed"}, {"a", 1}, {"B", true}, {"é", "\x01"}};
    EXPECT_EQ(compact_json(value), R"({"B":true,"a":1,"b":"line\nfeed","é":"\u0001"})");
}

}  // namespace
}  // namespace vorlane
