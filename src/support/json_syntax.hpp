#pragma once

#include <string_view>

namespace vorlane {

// Whether `parse_json` reads `text` when it lets a key given twice keep its later value: one JSON
// value with only JSON white space around it, valid UTF-8, no byte-order mark, no nesting deeper than
// `json_nesting_limit`, no number too large for a double. The text is walked once and no value is
// built, which is many times faster than reading it: for JSON text that is handed on as it is.
bool is_json_text(std::string_view text);

}  // namespace vorlane
