#pragma once

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace vorlane::shell {

// A command's argument that is missing or of the wrong kind. Its text is the framework's own; it
// names the command and the key.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The named arguments of one command call, read by key in the command's own order.
class CommandArguments {
public:
    CommandArguments(std::string_view command, const json& arguments,
                     const std::set<std::string>& with_repeated_keys = no_repeated_keys)
        : command_(command), arguments_(arguments), with_repeated_keys_(with_repeated_keys) {}

    // The key must hold a JSON string.
    std::string required_text(std::string_view key) const;
    // An absent key and null both mean no value; otherwise the key must hold a JSON string.
    std::optional<std::string> optional_text(std::string_view key) const;
    // The key must be present; its value may be any JSON value, null included.
    json any(std::string_view key) const;
    // The key must hold a value that `read` turns into a record (an object or an array), given with no
    // key twice anywhere inside it.
    template <class Reader>
    auto record(std::string_view key, Reader&& read) const -> typename decltype(read(std::declval<json>()))::value_type {
        const json& given = present(key);
        if (with_repeated_keys_.contains(std::string(key))) throw error(key, "a key is given twice");
        auto value = read(given);
        if (!value) throw error(key, "not a valid record");
        return std::move(*value);
    }

private:
    const json& present(std::string_view key) const;
    const json* find(std::string_view key) const;
    ArgumentError error(std::string_view key, std::string_view reason) const;

    static inline const std::set<std::string> no_repeated_keys;

    std::string_view command_;
    const json& arguments_;
    const std::set<std::string>& with_repeated_keys_;
};

}  // namespace vorlane::shell
