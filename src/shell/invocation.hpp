#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"
#include "support/json.hpp"

namespace vorlane::shell {

// The answer to one call from the page: compact JSON text, either the result or, on failure, a JSON
// string holding the message; a failure that trying again cannot mend is marked as lasting.
struct Answer {
    bool ok;
    std::string json;
    bool lasting = false;
};

// The text that carries an answer to the page: {"ok":true,"value":<result>}, or
// {"ok":false,"error":<message>} with "lasting":true added for a lasting failure. Written in one go: an
// answer may be a reply of many megabytes.
inline std::string answer_text(const Answer& answer) {
    const std::string_view opening = answer.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
    const std::string_view closing = !answer.ok && answer.lasting ? R"(,"lasting":true})" : "}";
    std::string text;
    text.reserve(opening.size() + answer.json.size() + closing.size());
    text.append(opening).append(answer.json).append(closing);
    return text;
}

// Answers the page's pending call exactly once; later answers are dropped.
class Responder {
public:
    explicit Responder(std::function<void(Answer)> deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

    void resolve(std::string result_json) const { deliver(Answer{true, std::move(result_json)}); }
    void reject(std::string_view message, bool lasting = false) const {
        deliver(Answer{false, json_string(message), lasting});
    }

private:
    struct State {
        explicit State(std::function<void(Answer)> d) : deliver(std::move(d)) {}
        std::function<void(Answer)> deliver;
        std::atomic<bool> answered{false};
    };
    void deliver(Answer answer) const {
        if (!state_->answered.exchange(true)) state_->deliver(std::move(answer));
    }
    std::shared_ptr<State> state_;
};

// The argument object of one call.
class CallArguments {
public:
    // Implicit, so that a call's arguments are written as the JSON object they are.
    CallArguments(json value = json::object()) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    CallArguments(json::initializer_list_t value) : value_(value) {}          // NOLINT(google-explicit-constructor)
    // `with_repeated_keys`: the arguments whose value held an object with a key given twice.
    static CallArguments noting(json value, std::set<std::string> with_repeated_keys) {
        CallArguments arguments(std::move(value));
        arguments.with_repeated_keys_ = std::move(with_repeated_keys);
        return arguments;
    }
    // Arguments whose text could not be read (nested too deep, or not Unicode): the command refuses
    // the call without looking at them.
    static CallArguments unreadable() {
        CallArguments arguments;
        arguments.readable_ = false;
        return arguments;
    }

    bool readable() const { return readable_; }
    const json& value() const { return value_; }
    const std::set<std::string>& with_repeated_keys() const { return with_repeated_keys_; }

private:
    json value_;
    std::set<std::string> with_repeated_keys_;
    bool readable_ = true;
};

// One call of a named command from the page.
struct Invocation {
    std::string name;
    CallArguments arguments;
    Responder responder;
    AppHandle* app;
};

}  // namespace vorlane::shell
