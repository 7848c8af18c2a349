#include "support/secret_text.hpp"

#include <cstring>

namespace vorlane {

void wipe(void* data, std::size_t size) {
    if (data != nullptr && size > 0) explicit_bzero(data, size);
}

void wipe_strings(json& value) {
    if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        wipe(text.data(), text.capacity());
    } else if (value.is_structured()) {
        for (auto& element : value) wipe_strings(element);
    }
}

}  // namespace vorlane
