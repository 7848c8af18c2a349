#pragma once

#include <string_view>

namespace vorlane {

// A Discord id (application, server, member): 17 to 20 bytes, each an ASCII digit.
bool is_discord_id(std::string_view text);

// Whether the code point has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// `text` (valid UTF-8) without the White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

// Whether valid UTF-8 `text` holds a White_Space character anywhere.
bool contains_white_space(std::string_view text);

}  // namespace vorlane
