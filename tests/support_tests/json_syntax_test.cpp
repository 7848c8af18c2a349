#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "support/json_syntax.hpp"

namespace vorlane {
namespace {

// The check must agree with the value reader, keys given twice let through, on every text.
bool reader_accepts(std::string_view text) {
    return parse_json(text, [](const std::vector<std::string>&) { return true; }).has_value();
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonSyntax, AgreesWithTheValueReader) {
    const std::vector<std::string> texts = {
        // Values and the white space around them.
        R"({"ok":true,"result":[1,-2.5e+3,0,null,false,"x"]})", " \t\r\n{} \n", "[]", "{}", "\"\"", "0", "-0", "true",
        "null", "", "   ", "{} x", "{}{}", "\v{}", "\xEF\xBB\xBF{}", "{/*c*/}", "tru", "nulll", "[1,]", "{\"a\":1,}",
        "{\"a\"1}", "{1:2}", "[1 2]", "{\"a\":1,\"a\":2}", "[", "]", "{\"a\":", std::string("{}\0", 3),
        std::string("[1]\0x", 5), std::string("\0{}", 3),
        // Numbers, those too large or too small for a double among them.
        "01", "-", "1.", ".5", "1e", "1e+", "+1", "1.5E-7", "-0.0e0", "1e400", "-1e400", "1e-400", "1e308", "2e308",
        "123456789012345678901234567890", std::string(400, '9'), "0." + std::string(400, '0') + "1",
        std::string(310, '1') + "e-10", "0.0000001e315", "1e99999999999999999999", "1e-99999999999999999999",
        // Strings: escapes, surrogates, control characters, UTF-8.
        R"("\"\\\/\b\f\n\r\t")", R"("\a")", R"("\u00e9")", R"("\u00G9")", R"("\u00e")", R"("\uD83D\uDE00")",
        R"("\uD83D")", R"("\uD83Dx")", R"("\uD83D\u0041")", R"("\uDE00")", R"("\uDE00\uD83D")",
        std::string("\"a\0b\"", 5), "\"\x1f\"", "\"\x7f\"", "\"\xC3\xA9t\xC3\xA9\"", "\"\xC3\x28\"", "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"", "\"unclosed", "\"\\", "\"\\u12",
        // Nesting around the limit.
        nested(json_nesting_limit), nested(json_nesting_limit + 1), nested(500'000), std::string(500'000, '['),
        "{\"a\":" + nested(json_nesting_limit - 1) + "}", "{\"a\":" + nested(json_nesting_limit) + "}"};
    for (const auto& text : texts) {
        EXPECT_EQ(is_json_text(text), reader_accepts(text)) << text.substr(0, 80);
    }
}

// Random edits of valid texts, with the characters that the grammar turns on, reach the corners
// that a list of cases forgets.
TEST(JsonSyntax, AgreesWithTheValueReaderOnEditedTexts) {
    const std::vector<std::string> seeds = {R"({"a":[1,2.5,-3e2,{"b":null}],"c":"d\u00e9\n","e":true})",
                                            R"([[["x"]],{"k":{"l":[false,0.1E+9]}},"\uD83D\uDE00"])"};
    const std::string alphabet = "{}[]\",:\\u0123456789abcdefDEe.-+ tnrlsx\x01\xC3\xA9\x80";
    std::mt19937 random(20261215);
    int accepted = 0;
    for (int round = 0; round < 20'000; ++round) {
        std::string text = seeds[round % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int edit = 0; edit < edits && !text.empty(); ++edit) {
            const std::size_t at = random() % text.size();
            const char character = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0: text[at] = character; break;
                case 1: text.insert(at, 1, character); break;
                default: text.erase(at, 1); break;
            }
        }
        const bool reader = reader_accepts(text);
        accepted += reader ? 1 : 0;
        ASSERT_EQ(is_json_text(text), reader) << text;
    }
    // Both ways were met.
    EXPECT_GT(accepted, 100);
    EXPECT_LT(accepted, 19'900);
}

}  // namespace
}  // namespace vorlane
