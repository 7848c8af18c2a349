#include "shell/page_call.hpp"

#include <set>

namespace vorlane::shell {

std::optional<PageCall> read_page_call(std::string_view text) {
    std::set<std::string> with_repeated_keys;
    // The path of an object inside an argument's value starts with the root, "args" and the argument.
    const auto note = [&](const std::vector<std::string>& object_path) {
        if (object_path.size() >= 3 && object_path[1] == "args") with_repeated_keys.insert(object_path[2]);
        return true;
    };
    auto call = parse_json(text, note);
    if (!call || !call->is_object()) return std::nullopt;
    const auto name = call->find("name");
    const auto args = call->find("args");
    if (name == call->end() || !name->is_string() || args == call->end() || !args->is_object()) return std::nullopt;
    return PageCall{name->get<std::string>(), CallArguments::noting(std::move(*args), std::move(with_repeated_keys))};
}

}  // namespace vorlane::shell
