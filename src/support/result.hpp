#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vorlane {

// A failure as the user sees it: one French sentence, shown unchanged by the interface.
struct Failure {
    std::string message;
};

// The value of an operation or the French sentence of its failure.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(state_); }
    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Failure& failure() const { return std::get<Failure>(state_); }
    const std::string& message() const { return failure().message; }

private:
    std::variant<T, Failure> state_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;
inline Status success() { return Done{}; }

}  // namespace vorlane
