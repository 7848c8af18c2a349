#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane {

using json = nlohmann::json;

// Reads one JSON value strictly: only JSON white space around it, no byte-order mark, valid UTF-8,
// and no object holding one key twice. Nothing when the text breaks any of these rules.
std::optional<json> parse_json_strictly(std::string_view text);

// Compact JSON text (no white space); object keys come out in ascending byte order, control
// characters escaped, every other character written as UTF-8.
std::string compact_json(const json& value);

// `text` as a JSON string literal, quotes included.
std::string json_string(std::string_view text);

}  // namespace vorlane
