/*
 * Holds text checks over raw bytes and UTF-8. Trimming and searching walk the text code point by
 * code point with decode_at, which takes valid UTF-8 as its precondition. Trimming walks back from
 * the end with start_before, which skips continuation bytes to reach each lead byte.
 */
#include "bots/text_rules.hpp"

#include <algorithm>
#include <cstddef>

namespace vorlane {

// Size is checked before the digit scan, so a 21-digit string fails at once and an empty one is
// never scanned.
bool is_discord_id(std::string_view text) {
    return text.size() >= 17 && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// The character that starts at `at` in valid UTF-8.
Decoded decode_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    // For example, bytes C2 A0 give (0x02 << 6) | 0x20 = 0xA0, the no-break space that
    // is_white_space accepts.
    if (lead < 0xE0) return {static_cast<char32_t>((lead & 0x1F) << 6 | (byte(1) & 0x3F)), 2};
    if (lead < 0xF0) return {static_cast<char32_t>((lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F)), 3};
    return {
        static_cast<char32_t>((lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F)),
        4};
}

// Where the character that ends just before `end` starts.
std::size_t start_before(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto decoded = decode_at(text, begin);
        if (!is_white_space(decoded.code_point)) break;
        begin += decoded.length;
    }
    std::size_t end = text.size();
    // The right-hand walk stops at begin, so a text that is all white space trims to empty without
    // being scanned a second time.
    while (end > begin) {
        const std::size_t start = start_before(text, end);
        if (!is_white_space(decode_at(text, start).code_point)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool contains_white_space(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = decode_at(text, at);
        if (is_white_space(decoded.code_point)) return true;
        at += decoded.length;
    }
    return false;
}

}  // namespace vorlane
