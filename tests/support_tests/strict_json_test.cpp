/*
 * Checks the strict JSON reader parse_json_strictly, along with leading_text_member and
 * compact_json. Cases cover stray bytes around the value, duplicate keys at any depth, a
 * byte-order mark, comments, NUL bytes after the value, nesting at and past json_nesting_limit,
 * and numbers read under a locale whose decimal point is not a dot. leading_text_member is checked
 * for finding a member written before the point where the text stops being readable, and for
 * flagging a name whose value cannot be read.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/json.hpp"
#include "support/temp_folder.hpp"

namespace vorlane {
namespace {

// One text and whether the strict reader should accept it.
struct Case {
    const char* text;
    bool accepted;
};

class StrictJson : public ::testing::TestWithParam<Case> {};

TEST_P(StrictJson, AcceptsOnlyOneCleanValue) {
    EXPECT_EQ(parse_json_strictly(GetParam().text).has_value(), GetParam().accepted) << GetParam().text;
}

// Duplicate keys are refused even inside a nested object, as are a byte-order mark, a second
// value, empty or blank text, invalid UTF-8, comments and a vertical tab, which JSON does not
// count as white space.
INSTANTIATE_TEST_SUITE_P(Texts, StrictJson,
                         ::testing::Values(Case{R"({"a":1})", true}, Case{" \t\r\n[1,2] \n", true},
                                           Case{R"("\u00e9t\u00e9")", true}, Case{R"({"a":{"b":[{}]}})", true},
                                           Case{R"({"a":1,"a":1})", false}, Case{R"({"x":{"a":1,"a":2}})", false},
                                           Case{"\xEF\xBB\xBF{}", false}, Case{"{} x", false}, Case{"{}{}", false},
                                           Case{"   ", false}, Case{"", false}, Case{"\"\xC3\x28\"", false},
                                           Case{"{/*c*/}", false}, Case{"\v{}", false}));

TEST(StrictJson, RefusesANulByteAfterTheValue) {
    using namespace std::string_literals;
    // The s suffix keeps each NUL and the bytes after it in the string; a plain literal would end
    // at the NUL.
    for (const auto& text : {"{}\0"s, "[1]\0x"s, "\"a\"\0\"b\""s, "1 \0 "s}) {
        EXPECT_FALSE(parse_json_strictly(text).has_value()) << text.size() << " bytes";
    }
}

TEST(StrictJson, KeepsSiblingObjectsApart) {
    // The same key in two sibling objects is not a duplicate.
    const auto value = parse_json_strictly(R"([{"a":1},{"a":2}])");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, json::parse(R"([{"a":1},{"a":2}])"));
}

// Arrays or objects nested `depth` levels deep.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(StrictJson, RefusesNestingDeeperThanTheLimitWhileReading) {
    struct Depth {
        std::string text;
        bool accepted;
    };
    // The object wrapper adds one level, so limit - 1 arrays inside it reach the limit exactly,
    // and limit arrays go one past it.
    const Depth cases[] = {
        {nested(json_nesting_limit), true},
        {nested(json_nesting_limit + 1), false},
        {"{\"a\":" + nested(json_nesting_limit - 1) + "}", true},
        {"{\"a\":" + nested(json_nesting_limit) + "}", false},
        // Far deeper than a thread's stack would allow a recursive reader or a copy to go.
        {nested(500'000), false},
        {std::string(500'000, '['), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_json_strictly(c.text).has_value(), c.accepted) << c.text.size() << " bytes";
    }
}

TEST(LeadingTextMember, FindsAMemberWrittenBeforeTheTextFails) {
    struct Text {
        std::string text;
        std::optional<std::string> name;
        bool unreadable = false;  // the name is there, its value cannot be read
    };
    // The last top-level member called name wins; one only inside args, or one after a part that
    // cannot be read, is not found; a lone surrogate in the name's own value sets unreadable, even
    // after an earlier good name.
    const Text cases[] = {
        {R"({"name":"engine_request","args":{"payload":")" + std::string("\\ud800") + R"("}})", "engine_request"},
        {R"({"name":"engine_request","args":)" + nested(500'000), "engine_request"},
        {R"({"name":"a","name":"b","args":{"x":"\udc00"}})", "b"},
        {R"({"args":{"name":"inner"},"name":7})", std::nullopt},
        {R"({"args":)" + nested(500'000) + R"(,"name":"late"})", std::nullopt},
        {R"(["name","x"])", std::nullopt},
        {"\xEF\xBB\xBF{\"name\":\"x\"}", std::nullopt},
        {R"({"name":"\ud800","args":{}})", std::nullopt, true},
        {R"({"name":"list\udc00bots","args":{}})", std::nullopt, true},
        {R"({"name":"a","name":"\ud83d","args":{}})", std::nullopt, true},
        {R"({"name":"\ud83d\ude00","args":{}})", "\xF0\x9F\x98\x80"},
        {R"({"args":{"name":"\ud800"},"name":"late"})", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto member = leading_text_member(c.text, "name");
        EXPECT_EQ(member.text, c.name) << c.text.substr(0, 60);
        EXPECT_EQ(member.unreadable, c.unreadable) << c.text.substr(0, 60);
    }
}

TEST(CompactJson, SortsKeysByteWiseAndEscapesControls) {
    const json value = {{"b", "line\nfeed"}, {"a", 1}, {"B", true}, {"é", "\x01"}};
    EXPECT_EQ(compact_json(value), R"({"B":true,"a":1,"b":"line\nfeed","é":"\u0001"})");
}

// The program runs in the user's locale; Pashto's decimal point is the two bytes of U+066B.
TEST(StrictJson, ReadsNumbersAlikeInEveryLocale) {
    // localedef builds the locale into the temporary folder and LOCPATH makes setlocale look
    // there; a system that cannot build it skips the test.
    const testing::TempFolder folder;
    const std::string make = "localedef -i ps_AF -f UTF-8 '" + (folder / "ps_AF.UTF-8").string() + "' 2>/dev/null";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make ps_AF.UTF-8";
    setenv("LOCPATH", folder.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "ps_AF.UTF-8"), nullptr);
    // Both results are taken while ps_AF is the locale, so a reader that follows the locale's
    // decimal point would fail here.
    const auto fraction = parse_json_strictly("[0.5,-2.25e1]");
    const bool too_large_refused = !parse_json_strictly("1.5e400").has_value();
    // The locale and LOCPATH are restored before any assertion can return early, so later tests
    // run in the C locale.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    ASSERT_TRUE(fraction);
    EXPECT_EQ(*fraction, json::parse("[0.5,-22.5]"));
    // 1.5e400 is too large for a double and must be refused in this locale too.
    EXPECT_TRUE(too_large_refused);
}

}  // namespace
}  // namespace vorlane
