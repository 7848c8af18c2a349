#pragma once

#include <type_traits>
#include <utility>

namespace vorlane {

// Owns one C handle and releases it with `release` when it goes away: a pointer released by its
// library's free or close function, or a descriptor. `empty` is the value that holds nothing.
//   Handle<sqlite3*, sqlite3_close_v2>, Handle<int, close_descriptor, -1>
template <class T, auto release, T empty = T{}>
class Handle {
public:
    Handle() = default;
    explicit Handle(T value) : value_(value) {}
    Handle(Handle&& other) noexcept : value_(std::exchange(other.value_, empty)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.value_, empty));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    T get() const { return value_; }
    T operator->() const requires std::is_pointer_v<T> { return value_; }
    explicit operator bool() const { return value_ != empty; }

    // Releases the handle held so far and holds `value` instead.
    void reset(T value = empty) {
        const T previous = std::exchange(value_, value);
        if (previous != empty) release(previous);
    }
    // Gives the handle up without releasing it.
    [[nodiscard]] T take() { return std::exchange(value_, empty); }
    // Where a C function that hands out a new handle through a pointer puts it; the handle held so
    // far is released first.
    T* out() {
        reset();
        return &value_;
    }

private:
    T value_ = empty;
};

// Holds one reference to a reference-counted C object: copies take a reference of their own with
// `add_ref`, and each reference is given back with `unref` when its holder goes away.
template <class T, auto add_ref, auto unref>
class SharedHandle {
public:
    SharedHandle() = default;
    // Takes over a reference that the caller owns (a new object, or one returned as "transfer full").
    explicit SharedHandle(T* owned) : handle_(owned) {}
    // Takes a reference of its own to an object that the caller only borrows.
    static SharedHandle borrow(T* borrowed) {
        if (borrowed != nullptr) add_ref(borrowed);
        return SharedHandle(borrowed);
    }

    SharedHandle(const SharedHandle& other) : SharedHandle(borrow(other.get())) {}
    SharedHandle& operator=(const SharedHandle& other) {
        if (this != &other) *this = borrow(other.get());
        return *this;
    }
    SharedHandle(SharedHandle&&) noexcept = default;
    SharedHandle& operator=(SharedHandle&&) noexcept = default;
    ~SharedHandle() = default;

    T* get() const { return handle_.get(); }
    T* operator->() const { return handle_.get(); }
    explicit operator bool() const { return static_cast<bool>(handle_); }
    void reset(T* owned = nullptr) { handle_.reset(owned); }
    [[nodiscard]] T* take() { return handle_.take(); }

private:
    static void release(T* object) { unref(object); }
    Handle<T*, release> handle_;
};

}  // namespace vorlane
