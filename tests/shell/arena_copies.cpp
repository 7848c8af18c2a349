// Test helper: a thread of its own allocates blocks of the C allocator until its arena spans several
// heaps (whose full ones the kernel merges into one mapping), and writes <text> into a block every
// 8 MiB. It then prints "<pid> <copies written>" and keeps the blocks until its input ends.
//
//   arena_copies <text>

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t block_size = 4000;
constexpr std::size_t total_size = std::size_t{200} << 20U;
constexpr std::size_t copy_every = std::size_t{8} << 20U;
// Past the allocator's own words at the start of a block.
constexpr std::size_t copy_offset = 64;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string_view text = argv[1];
    std::vector<std::unique_ptr<char[]>> blocks;
    int copies = 0;
    std::thread filler([&] {
        blocks.reserve(total_size / block_size);
        for (std::size_t used = 0; used < total_size; used += block_size) {
            auto& block = blocks.emplace_back(std::make_unique<char[]>(block_size));
            if (used % copy_every < block_size) {
                std::memcpy(block.get() + copy_offset, text.data(), text.size());
                copies += 1;
            }
        }
    });
    filler.join();
    std::cout << getpid() << ' ' << copies << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
