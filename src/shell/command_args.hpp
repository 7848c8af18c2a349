#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace vorlane::shell {

// The named arguments of one command call, read by key in the command's own order. An argument that
// is missing or of the wrong kind fails with the framework's own text, which names the command and the
// key; the command then ends with it before doing any of its work.
class CommandArguments {
public:
    CommandArguments(std::string_view command, const json& arguments,
                     const std::set<std::string>& with_repeated_keys = no_repeated_keys)
        : command_(command), arguments_(arguments), with_repeated_keys_(with_repeated_keys) {}

    // The key must hold a JSON string.
    Result<std::string> required_text(std::string_view key) const;
    // An absent key and null both mean no value; otherwise the key must hold a JSON string.
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    // The key must be present; its value may be any JSON value, null included.
    Result<json> any(std::string_view key) const;
    // The key must hold a value that `read` turns into a record (an object or an array), given with no
    // key twice anywhere inside it.
    template <class Reader>
    auto record(std::string_view key, Reader&& read) const
        -> Result<typename decltype(read(std::declval<json>()))::value_type> {
        const json* given = find(key);
        if (given == nullptr) return error(key, "missing required key");
        if (with_repeated_keys_.contains(std::string(key))) return error(key, "a key is given twice");
        auto value = read(*given);
        if (!value) return error(key, "not a valid record");
        return std::move(*value);
    }

private:
    const json* find(std::string_view key) const;
    Failure error(std::string_view key, std::string_view reason) const;

    static inline const std::set<std::string> no_repeated_keys;

    std::string_view command_;
    const json& arguments_;
    const std::set<std::string>& with_repeated_keys_;
};

}  // namespace vorlane::shell
