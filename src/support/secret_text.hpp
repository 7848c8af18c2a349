#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlane {

// Overwrites memory with zeros in a way the compiler may not leave out.
void wipe(void* data, std::size_t size);

// Text that holds a secret (a bot token): its bytes are overwritten with zeros when it goes away.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text) : text_(text) {}
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.clear(); }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            clear();
            text_ = std::move(other.text_);
            other.clear();
        }
        return *this;
    }
    ~SecretText() { clear(); }

    std::string_view view() const { return text_; }
    bool empty() const { return text_.empty(); }

    void clear() {
        wipe(text_.data(), text_.capacity());
        text_.clear();
    }

private:
    std::string text_;
};

}  // namespace vorlane
