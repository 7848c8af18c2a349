/*
 * Zeroes memory with explicit_bzero, passing over null or empty ranges.
 */
#include "support/secret_text.hpp"

#include <cstring>

namespace vorlane {

void wipe(void* data, std::size_t size) {
    if (data != nullptr && size > 0) explicit_bzero(data, size);
}

}  // namespace vorlane
