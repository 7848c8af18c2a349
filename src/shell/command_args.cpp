#include "shell/command_args.hpp"

namespace vorlane::shell {

const json* CommandArguments::find(std::string_view key) const {
    if (!arguments_.is_object()) return nullptr;
    const auto found = arguments_.find(key);
    return found == arguments_.end() ? nullptr : &*found;
}

const json& CommandArguments::present(std::string_view key) const {
    const json* value = find(key);
    if (value == nullptr) throw error(key, "missing required key");
    return *value;
}

ArgumentError CommandArguments::error(std::string_view key, std::string_view reason) const {
    return ArgumentError("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                         "`: " + std::string(reason));
}

std::string CommandArguments::required_text(std::string_view key) const {
    const json& value = present(key);
    if (!value.is_string()) throw error(key, "expected a string");
    return value.get<std::string>();
}

std::optional<std::string> CommandArguments::optional_text(std::string_view key) const {
    const json* value = find(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) throw error(key, "expected a string or null");
    return value->get<std::string>();
}

json CommandArguments::any(std::string_view key) const { return present(key); }

}  // namespace vorlane::shell
