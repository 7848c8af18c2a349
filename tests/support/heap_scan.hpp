#pragma once

#include <cstddef>
#include <string_view>

namespace vorlane::testing {

// Counts the places where `needle` lies in this process's heap: the main heap, the allocator's other
// arenas and its large blocks, freed memory included. Thread stacks are left out.
std::size_t occurrences_in_heap(std::string_view needle);

}  // namespace vorlane::testing
