/*
 * Scans the process's own memory for a byte string: heap_regions lists the private writable
 * mappings from /proc/self/maps that are the main heap or anonymous, dropping any that hold a
 * waiting thread's stack pointer, and occurrences_in_heap searches each region with memmem.
 */
#include "support/heap_scan.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vorlane::testing {

namespace {

// Half-open: `end` is the first address past the mapping.
struct Region {
    std::uintptr_t start;
    std::uintptr_t end;
};

// The stack pointers of this process's threads that wait in the kernel (every thread but the caller).
std::vector<std::uintptr_t> waiting_stack_pointers() {
    std::vector<std::uintptr_t> pointers;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream file(task.path() / "syscall");
        std::vector<std::string> fields;
        // Each task's syscall file reads "running" for a thread on a CPU, the caller included;
        // otherwise its last two fields are the stack pointer and program counter, so the one
        // before last is taken.
        for (std::string field; file >> field;) fields.push_back(field);
        if (fields.size() >= 3 && fields[0] != "running") {
            pointers.push_back(std::stoull(fields[fields.size() - 2], nullptr, 16));
        }
    }
    return pointers;
}

// Private writable mappings that the allocator may use: the main heap and anonymous mappings, minus
// the main stack and the mappings that hold a thread's stack.
std::vector<Region> heap_regions() {
    const auto stacks = waiting_stack_pointers();
    std::vector<Region> regions;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        // The main thread's stack has the path [stack], so this filter already leaves it out; file
        // mappings and read-only ones go too.
        if (permissions != "rw-p" || !(path.empty() || path == "[heap]")) continue;
        const auto dash = range.find('-');
        const Region region{std::stoull(range.substr(0, dash), nullptr, 16),
                            std::stoull(range.substr(dash + 1), nullptr, 16)};
        bool is_stack = false;
        for (const auto pointer : stacks) is_stack = is_stack || (pointer >= region.start && pointer < region.end);
        if (!is_stack) regions.push_back(region);
    }
    return regions;
}

}  // namespace

std::size_t occurrences_in_heap(std::string_view needle) {
    std::size_t count = 0;
    for (const auto& region : heap_regions()) {
        const char* at = reinterpret_cast<const char*>(region.start);
        std::size_t left = region.end - region.start;
        while (const void* found = memmem(at, left, needle.data(), needle.size())) {
            ++count;
            // Moving one byte past the start of the match, not past its end, counts overlapping
            // matches: "aa" in "aaa" counts twice.
            const auto skip = static_cast<std::size_t>(static_cast<const char*>(found) - at) + 1;
            at += skip;
            left -= skip;
        }
    }
    return count;
}

}  // namespace vorlane::testing
