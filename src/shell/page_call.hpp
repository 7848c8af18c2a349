#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"

namespace vorlane::shell {

// One call as the page sends it: `{"name": <text>, "args": <object>}`.
struct PageCall {
    std::string name;
    CallArguments arguments;
};

// Reads the text of a call. A key given twice in the call or in its argument object keeps its later
// value; one given twice inside an argument's value is noted on that argument, so that a record read
// from it is refused while a value relayed as it is keeps its later value. A call whose name can be
// read but whose arguments cannot (nested too deep, not Unicode, not an object) comes with unreadable
// arguments; one whose name cannot be read (a lone UTF-16 surrogate) comes with an empty name and
// unreadable arguments. Nothing for any other text.
std::optional<PageCall> read_page_call(std::string_view text);

}  // namespace vorlane::shell
