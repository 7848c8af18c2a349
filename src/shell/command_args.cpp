/*
 * Reads one command's named arguments out of a JSON value by key, turning each absence or wrong
 * kind into a framework failure naming both the key and the command. Every reader goes through
 * find, which treats a non-object argument value as empty, so such a call yields "missing required
 * key" failures.
 */
#include "shell/command_args.hpp"

namespace vorlane::shell {

const json* CommandArguments::find(std::string_view key) const {
    if (!arguments_.is_object()) return nullptr;
    const auto found = arguments_.find(key);
    return found == arguments_.end() ? nullptr : &*found;
}

// For example, key "path", command "open" and reason "expected a string" give: invalid args `path`
// for command `open`: expected a string.
Failure CommandArguments::error(std::string_view key, std::string_view reason) const {
    return Failure::framework("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                              "`: " + std::string(reason));
}

Result<std::string> CommandArguments::required_text(std::string_view key) const {
    const json* value = find(key);
    if (value == nullptr) return error(key, "missing required key");
    if (!value->is_string()) return error(key, "expected a string");
    return value->get<std::string>();
}

Result<std::optional<std::string>> CommandArguments::optional_text(std::string_view key) const {
    const json* value = find(key);
    // Null counts as absent here, whereas any returns a present null as a value.
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return error(key, "expected a string or null");
    return std::optional<std::string>(value->get<std::string>());
}

Result<json> CommandArguments::any(std::string_view key) const {
    const json* value = find(key);
    if (value == nullptr) return error(key, "missing required key");
    return *value;
}

}  // namespace vorlane::shell
