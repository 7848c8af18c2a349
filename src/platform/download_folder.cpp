#include "platform/download_folder.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

namespace vorlane::platform {

namespace {

// The shortest file names that a POSIX file system must take.
constexpr std::size_t shortest_name_max = 14;
// The length of the longest number that a name may get, " (9999)".
constexpr std::size_t longest_number = [] {
    std::size_t length = 3;  // " (" and ")"
    for (int rest = max_copies; rest > 0; rest /= 10) ++length;
    return length;
}();

std::string one_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") name = "fichier";
    std::string file(name);
    std::replace(file.begin(), file.end(), '/', '_');
    return file;
}

// The longest file name, in bytes, that the open folder's file system takes.
std::size_t name_max(int folder) {
    const long limit = fpathconf(folder, _PC_NAME_MAX);
    return std::max(limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX}, shortest_name_max);
}

// At most `bytes` bytes of `text`, ending on a whole UTF-8 character.
std::string_view whole_characters(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0U) == 0x80U) --bytes;
    return text.substr(0, bytes);
}

// A file name split where its number goes: before the extension, unless the extension alone leaves
// no room for the rest of the name, which is then cut as a whole.
struct NameParts {
    std::string stem;
    std::string extension;
};

NameParts split(const std::string& file, std::size_t limit) {
    const std::filesystem::path name(file);
    auto extension = name.extension().string();
    if (extension.size() + longest_number >= limit) return {file, {}};
    return {name.stem().string(), std::move(extension)};
}

// The name of the copy `copy` (0 for the name itself), cut to `limit` bytes before its number.
std::string numbered(const NameParts& name, int copy, std::size_t limit) {
    std::string tail = copy == 0 ? std::string() : std::string(" (").append(std::to_string(copy)).append(")");
    tail += name.extension;
    return std::string(whole_characters(name.stem, limit - std::min(limit, tail.size()))) + tail;
}

}  // namespace

std::filesystem::path download_folder() {
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return std::filesystem::path(downloads != nullptr ? downloads : g_get_home_dir());
}

Result<UniqueFd, int> create_new_file(int folder, const char* name) {
    for (;;) {
        UniqueFd file(openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file) return file;
        if (errno != EINTR) return errno;
    }
}

std::optional<ReservedFile> reserve_unused_path(const std::filesystem::path& folder, std::string_view name,
                                                CreateNewFile create) {
    UniqueFd opened(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) return std::nullopt;
    const std::size_t limit = name_max(opened.get());
    const NameParts parts = split(one_file_name(name), limit);
    for (int copy = 0; copy <= max_copies; ++copy) {
        std::string file = numbered(parts, copy, limit);
        auto created = create(opened.get(), file.c_str());
        if (created) return ReservedFile{folder, std::move(file), std::move(opened), std::move(*created)};
        if (created.failure() != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

void release(const ReservedFile& file) {
    struct stat made {};
    struct stat named {};
    if (fstat(file.file.get(), &made) != 0) return;
    if (fstatat(file.opened_folder.get(), file.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (named.st_dev == made.st_dev && named.st_ino == made.st_ino) {
        unlinkat(file.opened_folder.get(), file.name.c_str(), 0);
    }
}

}  // namespace vorlane::platform
