// Usage: backups_lock_holder <database> <opens>
// Holds an exclusive lock on a database, in either journal mode, which keeps every reader out, and
// says "locked". Lets go once other connections have opened the file <opens> times, and says
// "released"; after two minutes it lets go all the same and fails.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "support/sqlite.hpp"
#include "support/unique_fd.hpp"

namespace {

vorlane::UniqueFd watch_opens(const char* path) {
    vorlane::UniqueFd watch(inotify_init1(IN_CLOEXEC));
    if (watch && inotify_add_watch(watch.get(), path, IN_OPEN) < 0) return {};
    return watch;
}

// Waits until the watched file has been opened `count` times; false after two minutes.
bool wait_for_opens(const vorlane::UniqueFd& watch, int count) {
    alignas(inotify_event) std::array<char, 4096> events{};
    for (int seen = 0; seen < count;) {
        pollfd ready{watch.get(), POLLIN, 0};
        if (::poll(&ready, 1, 120'000) <= 0) return false;
        const ssize_t length = ::read(watch.get(), events.data(), events.size());
        for (ssize_t at = 0; at < length; ++seen) {
            at += static_cast<ssize_t>(sizeof(inotify_event) +
                                       reinterpret_cast<const inotify_event*>(events.data() + at)->len);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto db = vorlane::sqlite::Connection::open(argv[1], SQLITE_OPEN_READWRITE);
    if (!db || !db->execute("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE")) return 1;
    const auto watch = watch_opens(argv[1]);
    if (!watch) return 1;
    std::puts("locked");
    std::fflush(stdout);
    const bool opened = wait_for_opens(watch, std::atoi(argv[2]));
    *db = vorlane::sqlite::Connection{};  // an exclusive locking mode keeps the lock until the connection closes
    std::puts("released");
    return opened ? 0 : 1;
}
