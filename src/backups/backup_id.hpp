#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlane::backups {

// The wall clock as a signed count of 100-nanosecond intervals since 1 January 1601 UTC.
using FileTime = std::int64_t;
using WallClock = FileTime (*)();

// 1 January 1970 in the same count.
inline constexpr FileTime unix_epoch_file_time = 116444736000000000;

// The precise real-time clock of the system.
FileTime precise_file_time();

// Milliseconds since the Unix epoch, the fraction dropped; 0 before 1970.
std::uint64_t unix_millis(FileTime now);
std::uint64_t unix_millis_now();

// "backup-{nanoseconds since the Unix epoch}-{process id}"; the nanoseconds are 0 before 1970.
std::string make_backup_id(FileTime now, std::uint32_t process_id);

// 8 to 79 bytes: "backup-" followed only by ASCII digits and hyphens.
bool is_valid_backup_id(std::string_view id);

}  // namespace vorlane::backups
