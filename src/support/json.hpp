#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

using json = nlohmann::json;

// Reads one JSON value strictly: only JSON white space around it, no byte-order mark, valid UTF-8,
// and no object holding one key twice. Nothing when the text breaks any of these rules.
std::optional<json> parse_json_strictly(std::string_view text);

// Called for a key that an object holds twice, with the keys under which that object stands (the root
// first, an empty key for the root and array elements); true lets the later value replace the earlier.
using RepeatedKeyHandler = std::function<bool(const std::vector<std::string>& object_path)>;

// Reads one JSON value by the same rules, except that `on_repeat` decides on keys given twice.
std::optional<json> parse_json(std::string_view text, const RepeatedKeyHandler& on_repeat);

// Compact JSON text (no white space); object keys come out in ascending byte order, control
// characters escaped, every other character written as UTF-8.
std::string compact_json(const json& value);

// `text` as a JSON string literal, quotes included.
std::string json_string(std::string_view text);

}  // namespace vorlane
