#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane::backups {

// An open file descriptor, closed when it goes away.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }
    int get() const { return fd_; }
    bool close();

private:
    int fd_;
};

// Writes every byte, going on after interruptions; false on a write error (a full disk).
bool write_all(int fd, std::string_view bytes);

// The whole file as bytes, or nothing when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// The whole file when it can be read and holds valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& file);

// Writes `bytes` as the whole new content of `file`: into a temporary file of the same folder that is
// flushed to disk and then renamed over `file`, so that a crash leaves either the old or the new
// content, never a part of it; the folder is flushed after the rename. False on any failure; the
// temporary file is then removed.
bool replace_file(const std::filesystem::path& file, std::string_view bytes);

// Flushes a file's data, or a folder's entries, to disk.
bool flush_to_disk(const std::filesystem::path& path);

// The canonical form of an existing file or folder (absolute, links resolved), or nothing.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Whether `path` lies inside `folder` (or is `folder`), comparing whole components.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace vorlane::backups
