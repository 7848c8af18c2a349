#include "backups/set_aside.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "backups/files.hpp"

namespace vorlane::backups {

namespace {

constexpr std::array<const char*, 3> companions = {"-wal", "-journal", "-shm"};

bool exists(const std::string& path) {
    struct stat metadata {};
    return ::lstat(path.c_str(), &metadata) == 0 || errno != ENOENT;
}

std::string utc_now_text() {
    const time_t now = ::time(nullptr);
    tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    ::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// Moves `from` to `to` unless `from` is gone already; never replaces `to`.
bool move_if_there(const std::string& from, const std::string& to) {
    if (!exists(from)) return true;
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

SetAside plan_set_aside(const std::string& target) {
    const std::string base = target + ".damaged-" + utc_now_text();
    std::string aside = base;
    for (int counter = 2; exists(aside) || exists(aside + "-wal") || exists(aside + "-journal"); ++counter) {
        aside = base + "-" + std::to_string(counter);
    }
    return {target, aside};
}

bool set_aside(const SetAside& item) {
    if (exists(item.aside)) return true;
    // The database file moves last: while it is still in place, the move is not done.
    for (const char* suffix : companions) {
        if (!move_if_there(item.target + suffix, item.aside + suffix)) return false;
    }
    // Flushed, so that a power loss cannot undo the move once the restore writes in its place.
    return move_if_there(item.target, item.aside) &&
           flush_to_disk(std::filesystem::path(item.aside).parent_path());
}

}  // namespace vorlane::backups
