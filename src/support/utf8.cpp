#include "support/utf8.hpp"

#include <cstdint>

namespace vorlane {

namespace {

// Length of the sequence that `lead` begins, or 0 when `lead` cannot begin one.
int sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The allowed range of the second byte, which rules out overlong forms, surrogates and values
// above U+10FFFF.
bool second_byte_allowed(unsigned char lead, unsigned char second) {
    switch (lead) {
        case 0xE0: return second >= 0xA0 && second <= 0xBF;
        case 0xED: return second >= 0x80 && second <= 0x9F;
        case 0xF0: return second >= 0x90 && second <= 0xBF;
        case 0xF4: return second >= 0x80 && second <= 0x8F;
        default: return is_continuation(second);
    }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = sequence_length(lead);
        if (length == 0 || i + static_cast<std::size_t>(length) > bytes.size()) return false;
        if (length > 1 && !second_byte_allowed(lead, static_cast<unsigned char>(bytes[i + 1]))) return false;
        for (int k = 2; k < length; ++k) {
            if (!is_continuation(static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]))) return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace vorlane
