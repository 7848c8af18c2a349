// Test hook preloaded (LD_PRELOAD) into the program: once armed, the process of the program that ends
// first holds its end for a few seconds with every descriptor still open (its sockets among them), as
// a large process does on a loaded machine while the system takes back its memory.
//
// Armed by the file named in VORLANE_SLOW_EXIT_ARM. The first process that ends through _Exit while
// the file exists removes it, which only one can, and is held. Without that file, nothing changes.

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr auto hold = std::chrono::seconds(5);

}  // namespace

extern "C" [[noreturn]] void _Exit(int code) {
    const char* arm = std::getenv("VORLANE_SLOW_EXIT_ARM");
    if (arm != nullptr && unlink(arm) == 0) std::this_thread::sleep_for(hold);
    syscall(SYS_exit_group, code);
    __builtin_unreachable();
}
