#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

using json = nlohmann::json;

// How deep arrays and objects may nest in a value read from text: deeper than any document of the
// program, and shallow enough that copying and writing a value, which recurse, stay within a thread's
// stack. The reader refuses a deeper value as it meets its opening bracket, so reading never recurses.
inline constexpr std::size_t json_nesting_limit = 128;

// Reads one JSON value strictly: only JSON white space around it, no byte-order mark, valid UTF-8,
// no nesting deeper than `json_nesting_limit`, and no object holding one key twice. Nothing when the
// text breaks any of these rules.
std::optional<json> parse_json_strictly(std::string_view text);

// Called for a key that an object holds twice, with the keys under which that object stands (the root
// first, an empty key for the root and array elements); true lets the later value replace the earlier.
using RepeatedKeyHandler = std::function<bool(const std::vector<std::string>& object_path)>;

// Reads one JSON value by the same rules, except that `on_repeat` decides on keys given twice.
std::optional<json> parse_json(std::string_view text, const RepeatedKeyHandler& on_repeat);

// What `leading_text_member` found of one key.
struct LeadingMember {
    std::optional<std::string> text;  // the key's text value
    bool unreadable = false;          // the key is there, but the reader stopped inside its value
};

// The text value of `key` in the object that `text` opens, read as far as the text can be read: the
// reader stops at the first fault, so a member written before the fault is found. When the key is
// given more than once there, the last value read counts. No text when that value is not text or
// cannot be read (a lone UTF-16 surrogate, say), when the text does not open an object, or when it
// opens with a byte-order mark.
LeadingMember leading_text_member(std::string_view text, std::string_view key);

// Compact JSON text (no white space); object keys come out in ascending byte order, control
// characters escaped, every other character written as UTF-8.
std::string compact_json(const json& value);

// `text` as a JSON string literal, quotes included.
std::string json_string(std::string_view text);

}  // namespace vorlane
