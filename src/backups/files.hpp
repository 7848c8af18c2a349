#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace vorlane::backups {

// Writes every byte, going on after interruptions; false on a write error (a full disk).
bool write_all(int fd, std::string_view bytes);

// The largest file that the backups read whole: far larger than any that they write (a manifest
// lists a few database paths, the other files hold a sentence or a setting).
inline constexpr std::size_t largest_file_read = 16 * 1024 * 1024;

// The whole file as bytes, or nothing when it cannot be opened or read, is no regular file (a named
// pipe, a device, a folder), which could make the read wait for ever, or is larger than
// `largest_file_read`, which is no file of the backups. A link to a regular file is read.
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// The first `count` bytes of the file (fewer when it is shorter), by the same rules.
std::optional<std::string> read_file_start(const std::filesystem::path& file, std::size_t count);

// The whole file when it can be read and holds valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& file);

// Writes `bytes` as the whole new content of `file`: into a temporary file of the same folder that is
// flushed to disk and then renamed over `file`, so that a crash leaves either the old or the new
// content, never a part of it; the folder is flushed after the rename. On any failure the temporary
// file is removed.
Status replace_file(const std::filesystem::path& file, std::string_view bytes);

// Whether `name` is that of a temporary file through which `replace_file` writes a file named
// `file_name` (one that a crash left behind, say).
bool is_temporary_of(std::string_view name, std::string_view file_name);

// Flushes a file's data, or a folder's entries, to disk; a named pipe is refused without waiting.
Status flush_to_disk(const std::filesystem::path& path);

// The canonical form of an existing file or folder (absolute, links resolved), or nothing.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Whether `path` lies inside `folder` (or is `folder`), comparing whole components.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace vorlane::backups
