/*
 * Converts the real-time clock into FileTime ticks and derives Unix milliseconds from them. It
 * also builds and checks backup identifiers made of the nanosecond time and the process id.
 */
#include "backups/backup_id.hpp"

#include <time.h>

#include <algorithm>

namespace vorlane::backups {

namespace {

constexpr FileTime ticks_per_second = 10'000'000;
constexpr std::string_view id_prefix = "backup-";

}  // namespace

FileTime precise_file_time() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Example: one second past the epoch with tv_nsec 250 gives 10000000 + 2 +
    // unix_epoch_file_time. The part below 100 ns is dropped.
    return static_cast<FileTime>(now.tv_sec) * ticks_per_second + now.tv_nsec / 100 + unix_epoch_file_time;
}

std::uint64_t unix_millis(FileTime now) {
    if (now < unix_epoch_file_time) return 0;
    const auto since_epoch = static_cast<std::uint64_t>(now - unix_epoch_file_time);
    // Example: since_epoch 12345678 ticks is 1 second and 2345678 ticks, so the result is 1000 +
    // 234 = 1234 ms.
    return since_epoch / ticks_per_second * 1'000 + since_epoch % ticks_per_second / 10'000;
}

std::uint64_t unix_millis_now() { return unix_millis(precise_file_time()); }

std::string make_backup_id(FileTime now, std::uint32_t process_id) {
    std::string nanoseconds = "0";
    if (now >= unix_epoch_file_time) {
        // Seconds, then the nine digits of the nanoseconds within the second (a multiple of 100): the
        // count does not fit 64 bits, its decimal digits are simply written one after the other.
        const auto since_epoch = static_cast<std::uint64_t>(now - unix_epoch_file_time);
        const std::uint64_t seconds = since_epoch / ticks_per_second;
        // The tick remainder is under 10000000, so fraction stays below 1000000000 and has at most
        // nine digits.
        const std::uint64_t fraction = since_epoch % ticks_per_second * 100;
        if (seconds == 0) {
            nanoseconds = std::to_string(fraction);
        } else {
            const std::string digits = std::to_string(fraction);
            // Example: seconds 5 and fraction 2300 give "5" followed by "000002300", read as
            // 5000002300 ns.
            nanoseconds = std::to_string(seconds) + std::string(9 - digits.size(), '0') + digits;
        }
    }
    return std::string(id_prefix) + nanoseconds + "-" + std::to_string(process_id);
}

bool is_valid_backup_id(std::string_view id) {
    // The length bounds count the prefix, so "backup-" alone (7 bytes) is rejected.
    if (id.size() < 8 || id.size() > 79 || !id.starts_with(id_prefix)) return false;
    return std::all_of(id.begin() + id_prefix.size(), id.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace vorlane::backups
