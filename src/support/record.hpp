#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace vorlane {

// The records of the program (`Config`, `Preferences`, backup settings, manifests) are read by one
// strict rule: an object whose keys are exactly the record's fields (none twice, none unknown), or an
// array of the fields in record order; exact JSON types; null refused everywhere.
enum class FieldKind { text, boolean, integer, any };

struct RecordField {
    std::string_view name;
    FieldKind kind;
    // The value of an absent field; without one the field is required.
    std::optional<json> absent_value = std::nullopt;
};

// The fields' values in record order, or nothing when `value` does not hold the record.
std::optional<std::vector<json>> read_record(const json& value, std::span<const RecordField> fields);

// The same, from text: one JSON value with only white space around it (no byte-order mark).
std::optional<std::vector<json>> read_record_text(std::string_view text, std::span<const RecordField> fields);

}  // namespace vorlane
