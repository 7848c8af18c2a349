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
    if (call && call->is_object()) {
        const auto name = call->find("name");
        const auto args = call->find("args");
        if (name != call->end() && name->is_string() && args != call->end() && args->is_object()) {
            return PageCall{name->get<std::string>(),
                            CallArguments::noting(std::move(*args), std::move(with_repeated_keys))};
        }
    }
    // The bridge writes the name before the arguments, so a call whose arguments cannot be read still
    // reaches its command, which answers it with its own refusal; one whose name cannot be read
    // reaches none, and is refused like any call that cannot be read.
    auto name = leading_text_member(text, "name");
    if (name.unreadable) return PageCall{std::string(), CallArguments::unreadable()};
    if (!name.text) return std::nullopt;
    return PageCall{std::move(*name.text), CallArguments::unreadable()};
}

}  // namespace vorlane::shell
