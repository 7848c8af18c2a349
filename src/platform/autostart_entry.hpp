#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace vorlane::platform {

// The program's XDG autostart entry: one desktop entry in the user's autostart folder whose `Exec`
// line the desktop session runs at log-in. This layer only reads, writes and removes the file.
class AutostartEntry {
public:
    // The entry `<config>/autostart/<file_name>`.
    AutostartEntry(const std::filesystem::path& config_dir, const std::string& file_name);

    enum class ReadError { unreadable, too_large };
    // Entries larger than this are not read.
    static constexpr std::uintmax_t max_size = 32768;

    // The entry's command line, nothing when there is no entry, it has no `Exec` key (an empty file
    // included) or the desktop has switched it off (`Hidden=true`, `X-GNOME-Autostart-enabled=false`),
    // or why it could not be read.
    Result<std::optional<std::string>, ReadError> read_command_line() const;

    // Creates or replaces the entry, named `display_name`, with `command_line`.
    Status write(std::string_view display_name, std::string_view command_line) const;

    // Removes the entry; a missing entry is fine.
    Status remove() const;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace vorlane::platform
