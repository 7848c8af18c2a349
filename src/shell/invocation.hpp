#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"
#include "support/json.hpp"

namespace vorlane::shell {

// The answer to one call from the page: compact JSON text, either the result or, on failure, a JSON
// string holding the message.
struct Answer {
    bool ok;
    std::string json;
};

// Answers the page's pending call exactly once; later answers are dropped.
class Responder {
public:
    explicit Responder(std::function<void(Answer)> deliver)
        : state_(std::make_shared<State>(std::move(deliver))) {}

    void resolve(std::string result_json) const { deliver(Answer{true, std::move(result_json)}); }
    void reject(std::string_view message) const { deliver(Answer{false, json_string(message)}); }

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

// One call of a named command from the page.
struct Invocation {
    std::string name;
    json arguments;
    Responder responder;
    AppHandle* app;
};

}  // namespace vorlane::shell
