#include "support/json_syntax.hpp"

#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "support/json.hpp"
#include "support/utf8.hpp"

namespace vorlane {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr int hex_digit_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Walks the text once, by JSON's grammar, building nothing. The text is known to be UTF-8, so the
// bytes of a string that are neither a quote, a backslash nor a control character need no look.
class SyntaxWalk {
public:
    explicit SyntaxWalk(std::string_view text) : text_(text) {}

    bool whole_text_is_one_value() {
        skip_white_space();
        if (!value()) return false;
        skip_white_space();
        return at_ == text_.size();
    }

private:
    bool value() {
        if (at_ == text_.size()) return false;
        switch (text_[at_]) {
            case '{': return object();
            case '[': return array();
            case '"': return string();
            case 't': return word("true");
            case 'f': return word("false");
            case 'n': return word("null");
            default: return number();
        }
    }

    bool object() {
        return container('}', [this] {
            if (!string()) return false;
            skip_white_space();
            if (!take(':')) return false;
            skip_white_space();
            return value();
        });
    }

    bool array() {
        return container(']', [this] { return value(); });
    }

    // An object or an array: its bracket, then elements apart by commas up to `closing`.
    template <typename Element>
    bool container(char closing, Element element) {
        if (!open()) return false;
        skip_white_space();
        if (take(closing)) return close();
        do {
            skip_white_space();
            if (!element()) return false;
            skip_white_space();
        } while (take(','));
        return take(closing) && close();
    }

    // The value reader refuses a container nested deeper than its limit, as it meets its bracket.
    bool open() {
        if (depth_ == json_nesting_limit) return false;
        ++depth_;
        ++at_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    bool string() {
        if (!take('"')) return false;
        for (;;) {
            if (at_ == text_.size()) return false;
            const auto byte = static_cast<unsigned char>(text_[at_++]);
            if (byte == '"') return true;
            if (byte < 0x20) return false;
            if (byte == '\\' && !escape()) return false;
        }
    }

    // What follows a backslash. A UTF-16 surrogate must come in a pair, high then low.
    bool escape() {
        if (at_ == text_.size()) return false;
        switch (text_[at_++]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't': return true;
            case 'u': break;
            default: return false;
        }
        const int unit = code_unit();
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit < 0xD800 || unit > 0xDBFF) return unit >= 0;
        if (!take('\\') || !take('u')) return false;
        const int low = code_unit();
        return low >= 0xDC00 && low <= 0xDFFF;
    }

    // Four hexadecimal digits, or -1.
    int code_unit() {
        if (text_.size() - at_ < 4) return -1;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_digit_value(text_[at_++]);
            if (digit < 0) return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    bool number() {
        const std::size_t start = at_;
        take('-');
        if (!take('0') && !digits()) return false;
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return fits_a_double(text_.substr(start, at_ - start));
    }

    // One digit or more.
    bool digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
        return at_ > start;
    }

    // The value reader refuses a number that is too large for a double; one that is too small reads
    // as zero. Such rare numbers get the value reader's own verdict.
    static bool fits_a_double(std::string_view number) {
        double value = 0;
        const auto read = std::from_chars(number.data(), number.data() + number.size(), value);
        if (read.ec != std::errc::result_out_of_range) return true;
        return parse_json(number, [](const std::vector<std::string>&) { return true; }).has_value();
    }

    bool word(std::string_view expected) {
        if (!text_.substr(at_).starts_with(expected)) return false;
        at_ += expected.size();
        return true;
    }

    bool take(char expected) {
        if (at_ == text_.size() || text_[at_] != expected) return false;
        ++at_;
        return true;
    }

    void skip_white_space() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++at_;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t depth_ = 0;
};

}  // namespace

bool is_json_text(std::string_view text) { return is_valid_utf8(text) && SyntaxWalk(text).whole_text_is_one_value(); }

}  // namespace vorlane
