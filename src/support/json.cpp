#include "support/json.hpp"

#include <locale.h>

#include <vector>

namespace vorlane {

namespace {

// Builds the value like nlohmann's own DOM reader (whose parse loop keeps its own stack, not the
// thread's), but stops at a container nested deeper than the limit and hands every key that an
// object holds twice to `on_repeat`, which refuses the text or lets the later value replace it.
class DomBuilder final : public nlohmann::json_sax<json> {
public:
    explicit DomBuilder(const RepeatedKeyHandler& on_repeat) : on_repeat_(on_repeat) {}

    json result;

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t&) override { return put(value); }
    bool string(string_t& value) override { return put(std::move(value)); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        json& object = *open_values_.back();
        if (object.contains(name) && !on_repeat_(open_keys_)) return false;
        pending_key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Places a value where the reader stands: the root, the next array element or the pending key.
    json* place(json value) {
        if (open_values_.empty()) {
            result = std::move(value);
            return &result;
        }
        json& parent = *open_values_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[pending_key_];
        slot = std::move(value);
        return &slot;
    }

    bool put(json value) {
        place(std::move(value));
        return true;
    }
    bool open(json container) {
        if (open_values_.size() == json_nesting_limit) return false;
        const bool in_object = !open_values_.empty() && open_values_.back()->is_object();
        open_keys_.push_back(in_object ? pending_key_ : std::string());
        open_values_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_values_.pop_back();
        open_keys_.pop_back();
        return true;
    }

    const RepeatedKeyHandler& on_repeat_;
    std::vector<json*> open_values_;
    // For each open container, the key it stands under (empty for the root and array elements).
    std::vector<std::string> open_keys_;
    std::string pending_key_;
};

// Follows the reader through the text, building nothing, and keeps the last text value given to one
// key of the outermost object.
class MemberFinder final : public nlohmann::json_sax<json> {
public:
    explicit MemberFinder(std::string_view key) : key_(key) {}

    std::optional<std::string> found;
    // The last value given to the key could not be read: the reader stopped inside it.
    bool stopped_in_value = false;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t& value) override {
        if (at_key_) found = std::move(value);
        at_key_ = false;
        return true;
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        at_key_ = depth_ == 1 && name == key_;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        if (at_key_) {
            found.reset();
            stopped_in_value = true;
        }
        return false;
    }

private:
    bool scalar() {
        if (at_key_) found.reset();
        at_key_ = false;
        return true;
    }
    bool open() {
        if (at_key_) found.reset();
        at_key_ = false;
        return ++depth_ <= json_nesting_limit;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::string_view key_;
    std::size_t depth_ = 0;
    bool at_key_ = false;
};

bool starts_with_byte_order_mark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

// The reader turns numbers into doubles through the C library, which follows the locale of the
// thread: one whose decimal point is not the single byte '.' or ',' would misread every fraction.
// Numbers are read in the "C" locale while the guard lives.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread() : previous_(c_ != nullptr ? uselocale(c_) : nullptr) {}
    ~CNumbersOnThisThread() {
        if (previous_ != nullptr) uselocale(previous_);
        if (c_ != nullptr) freelocale(c_);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    locale_t c_ = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t previous_;
};

// The reader takes a NUL byte for the end of the text and would let anything after it through. JSON
// text holds none: not between tokens, and not raw in a string.
bool holds_nul_byte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::optional<json> parse_json_strictly(std::string_view text) {
    return parse_json(text, [](const std::vector<std::string>&) { return false; });
}

std::optional<json> parse_json(std::string_view text, const RepeatedKeyHandler& on_repeat) {
    if (starts_with_byte_order_mark(text) || holds_nul_byte(text)) return std::nullopt;
    DomBuilder builder(on_repeat);
    const CNumbersOnThisThread c_numbers;
    try {
        if (!json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false)) {
            return std::nullopt;
        }
    } catch (const json::exception&) {
        return std::nullopt;
    }
    return std::move(builder.result);
}

LeadingMember leading_text_member(std::string_view text, std::string_view key) {
    if (starts_with_byte_order_mark(text)) return {};
    MemberFinder finder(key);
    const CNumbersOnThisThread c_numbers;
    try {
        json::sax_parse(text, &finder, nlohmann::detail::input_format_t::json, true, false);
    } catch (const json::exception&) {
    }
    return {std::move(finder.found), finder.stopped_in_value};
}

std::string compact_json(const json& value) { return value.dump(); }

std::string json_string(std::string_view text) { return json(std::string(text)).dump(); }

}  // namespace vorlane
