/*
 * Checks a parsed JSON value against a list of fields and gives their values in field order, or
 * nothing. An object is matched by key and an array by position; both use has_kind for types and
 * fill absent fields from absent_value.
 */
#include "support/record.hpp"

#include <algorithm>

namespace vorlane {

namespace {

bool has_kind(const json& value, FieldKind kind) {
    switch (kind) {
        case FieldKind::text: return value.is_string();
        case FieldKind::boolean: return value.is_boolean();
        case FieldKind::integer: return value.is_number_integer();
        case FieldKind::any: return !value.is_null();
    }
    // Reached only for a value outside the four named kinds, which then matches nothing.
    return false;
}

std::optional<std::vector<json>> read_object(const json& object, std::span<const RecordField> fields) {
    std::vector<std::optional<json>> found(fields.size());
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        const auto field =
            std::find_if(fields.begin(), fields.end(), [&](const RecordField& f) { return f.name == key; });
        // One unknown key or one value of the wrong kind refuses the whole object.
        if (field == fields.end() || !has_kind(item.value(), field->kind)) return std::nullopt;
        found[static_cast<std::size_t>(field - fields.begin())] = item.value();
    }
    std::vector<json> values;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (found[i]) {
            values.push_back(std::move(*found[i]));
        } else if (fields[i].absent_value) {
            values.push_back(*fields[i].absent_value);
        } else {
            // Example: with fields name (text, required) and admin (boolean, absent false),
            // {"name":"a"} gives ["a", false] and {"admin":true} gives nothing.
            return std::nullopt;
        }
    }
    return values;
}

std::optional<std::vector<json>> read_array(const json& array, std::span<const RecordField> fields) {
    const auto required = static_cast<std::size_t>(
        std::count_if(fields.begin(), fields.end(), [](const RecordField& f) { return !f.absent_value; }));
    // The length check is not enough alone: with fields [optional, required], required is 1, so a
    // one-element array passes here, fills the optional field and then fails at the required one
    // below.
    if (array.size() < required || array.size() > fields.size()) return std::nullopt;
    std::vector<json> values;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i < array.size()) {
            if (!has_kind(array[i], fields[i].kind)) return std::nullopt;
            values.push_back(array[i]);
        } else if (fields[i].absent_value) {
            values.push_back(*fields[i].absent_value);
        } else {
            return std::nullopt;
        }
    }
    return values;
}

}  // namespace

std::optional<std::vector<json>> read_record(const json& value, std::span<const RecordField> fields) {
    if (value.is_object()) return read_object(value, fields);
    if (value.is_array()) return read_array(value, fields);
    return std::nullopt;
}

std::optional<std::vector<json>> read_record_text(std::string_view text, std::span<const RecordField> fields) {
    const auto value = parse_json_strictly(text);
    if (!value) return std::nullopt;
    return read_record(*value, fields);
}

}  // namespace vorlane
