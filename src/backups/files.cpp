#include "backups/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/handle.hpp"
#include "support/utf8.hpp"

namespace vorlane::backups {

namespace {

void free_text(char* text) { std::free(text); }

// An internal failure whose cause is `what` and the system's word for the last error.
Failure system_failure(const std::string& what) { return Failure::internal(what + ": " + std::strerror(errno)); }

// A temporary file's name: ".<name>." and the six characters that `mkostemp` puts in place of these.
constexpr std::string_view temporary_suffix = "XXXXXX";
std::string temporary_prefix(std::string_view file_name) { return "." + std::string(file_name) + "."; }

// The file opened for reading when it is a regular file. Opening a named pipe does not wait for a
// writer here; the pipe is then refused.
UniqueFd open_regular_file(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat metadata {};
    if (!fd || ::fstat(fd.get(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) return {};
    return fd;
}

// Up to `limit` bytes from the file's current offset.
std::optional<std::string> read_up_to(const UniqueFd& fd, std::size_t limit) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit) {
        const ssize_t count = ::read(fd.get(), buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (count == 0) return bytes;
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
    const UniqueFd fd = open_regular_file(file);
    struct stat metadata {};
    if (!fd || ::fstat(fd.get(), &metadata) != 0 || static_cast<std::uintmax_t>(metadata.st_size) > largest_file_read) {
        return std::nullopt;
    }
    // One byte more than the largest tells a file that grew since.
    auto bytes = read_up_to(fd, largest_file_read + 1);
    if (!bytes || bytes->size() > largest_file_read) return std::nullopt;
    return bytes;
}

std::optional<std::string> read_file_start(const std::filesystem::path& file, std::size_t count) {
    const UniqueFd fd = open_regular_file(file);
    if (!fd) return std::nullopt;
    return read_up_to(fd, count);
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& file) {
    auto bytes = read_whole_file(file);
    if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
    return bytes;
}

Status replace_file(const std::filesystem::path& file, std::string_view bytes) {
    std::string temporary =
        (file.parent_path() / (temporary_prefix(file.filename().string()) + std::string(temporary_suffix))).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return system_failure("cannot create a temporary file beside " + file.string());
    const bool saved = ::fchmod(fd.get(), 0644) == 0 && write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0 &&
                       close_now(fd) && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!saved) {
        auto failure = system_failure("cannot write " + file.string());
        ::unlink(temporary.c_str());
        return failure;
    }
    // The rename lasts through a power loss once the folder's entries are on disk too.
    const auto folder = file.parent_path();
    return flush_to_disk(folder.empty() ? "." : folder);
}

bool is_temporary_of(std::string_view name, std::string_view file_name) {
    const auto prefix = temporary_prefix(file_name);
    return name.size() == prefix.size() + temporary_suffix.size() && name.starts_with(prefix);
}

Status flush_to_disk(const std::filesystem::path& path) {
    // Opening a named pipe does not wait for a writer here; the pipe then cannot be flushed.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) return system_failure("cannot flush " + path.string());
    return success();
}

std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    const Handle<char*, free_text> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return std::nullopt;
    return std::filesystem::path(resolved.get());
}

bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto mismatch = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return mismatch.first == folder.end();
}

}  // namespace vorlane::backups
