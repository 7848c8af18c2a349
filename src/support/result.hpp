#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vorlane {

// One of the program's own French sentences, as written in its source. Only a constant can become
// one, so that text from elsewhere (a library's error, a file's content) never reaches the user by
// accident.
class Sentence {
public:
    consteval Sentence(const char* text) : text_(text) {}  // NOLINT(google-explicit-constructor)
    std::string_view text() const { return text_; }

private:
    const char* text_;
};

// A failure: the French sentence that the user sees, shown unchanged by the interface, and apart
// from it what went wrong underneath (a library's or the system's own text), for the logs only.
class Failure {
public:
    Failure(Sentence sentence, std::string cause = {})  // NOLINT(google-explicit-constructor)
        : message_(sentence.text()), cause_(std::move(cause)) {}

    // A failure below the level that knows the user's sentence: only its cause. The caller gives it
    // a sentence; one that reaches the page without one is answered with a generic sentence.
    static Failure internal(std::string cause) { return Failure(Parts{}, std::string(), std::move(cause)); }
    // A text of the desktop framework's own, which the page receives as it stands (the refusal of a
    // command's arguments names the command and the key).
    static Failure framework(std::string text) { return Failure(Parts{}, std::move(text), std::string()); }
    // A failure that trying again cannot mend, such as a stored record that cannot be read: the page
    // is told so. Any other failure may pass (a busy database, a failed query).
    static Failure lasting(Sentence sentence) {
        Failure failure(sentence);
        failure.lasting_ = true;
        return failure;
    }

    bool has_sentence() const { return !message_.empty(); }
    bool is_lasting() const { return lasting_; }
    const std::string& message() const { return message_; }
    const std::string& cause() const { return cause_; }

    // For the logs: the sentence and the cause.
    std::string describe() const {
        if (cause_.empty()) return message_;
        return message_.empty() ? cause_ : message_ + " (" + cause_ + ")";
    }

private:
    struct Parts {};
    Failure(Parts, std::string message, std::string cause) : message_(std::move(message)), cause_(std::move(cause)) {}
    std::string message_;
    std::string cause_;
    bool lasting_ = false;
};

// The value of an operation or why it failed: a `Failure` unless the operation names another kind,
// as the platform layer does for the few outcomes its callers tell apart. The failure is read only
// through the test that finds it (`if (auto failure = result.failure())`): a success has none to
// give, so no caller can take one for a failure. The value is read once `ok()` holds; reading it
// from a failure throws.
template <class T, class E = Failure>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
    Result(E failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(state_); }
    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Why it failed, or nothing for a success.
    std::optional<E> failure() const {
        if (const E* failure = std::get_if<E>(&state_)) return *failure;
        return std::nullopt;
    }
    // The failure's sentence, or nothing for a success.
    std::optional<std::string> message() const requires std::same_as<E, Failure> {
        if (const E* failure = std::get_if<E>(&state_)) return failure->message();
        return std::nullopt;
    }

private:
    std::variant<T, E> state_;
};

// Success without a value.
struct Done {};
template <class E = Failure>
using StatusOf = Result<Done, E>;
using Status = StatusOf<>;
inline Status success() { return Done{}; }

}  // namespace vorlane
