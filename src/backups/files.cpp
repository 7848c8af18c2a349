#include "backups/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "support/utf8.hpp"

namespace vorlane::backups {

bool FileDescriptor::close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
}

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
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count == 0) return bytes;
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;  // a folder too: reading it fails
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& file) {
    auto bytes = read_whole_file(file);
    if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
    return bytes;
}

bool replace_file(const std::filesystem::path& file, std::string_view bytes) {
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) return false;
    const bool saved = ::fchmod(fd.get(), 0644) == 0 && write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0 &&
                       fd.close() && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!saved) ::unlink(temporary.c_str());
    // The rename lasts through a power loss once the folder's entries are on disk too.
    const auto folder = file.parent_path();
    return saved && flush_to_disk(folder.empty() ? "." : folder);
}

bool flush_to_disk(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::filesystem::path(resolved.get());
}

bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto mismatch = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return mismatch.first == folder.end();
}

}  // namespace vorlane::backups
