#include "platform/folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace vorlane::platform {

namespace {

Result<std::filesystem::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home);
    }
    if (const passwd* entry = getpwuid(getuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return std::filesystem::path(entry->pw_dir);
    }
    return Failure::internal("home folder unknown");
}

// The folder named by an XDG variable when it holds an absolute path, else `fallback` under home.
Result<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        return std::filesystem::path(value);
    }
    auto home = home_dir();
    if (auto failure = home.failure()) return *failure;
    return *home / fallback;
}

}  // namespace

Result<std::filesystem::path> user_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
Result<std::filesystem::path> user_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
Result<std::filesystem::path> user_state_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

// Once the program's file has been replaced or removed while it runs (a package upgrade), the link
// names the old file with this mark appended.
constexpr std::string_view removed_mark = " (deleted)";

Result<std::filesystem::path> executable_path() {
    std::error_code error;
    const auto link = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Failure::internal(error.message());
    struct stat running {};
    if (::stat("/proc/self/exe", &running) != 0) return Failure::internal(std::strerror(errno));
    if (running.st_nlink > 0) return link;
    std::string installed = link.native();
    if (!installed.ends_with(removed_mark)) return Failure::internal("the program's file is gone: " + installed);
    installed.resize(installed.size() - removed_mark.size());
    if (!std::filesystem::exists(installed, error)) {
        return Failure::internal("the program's file was removed and not replaced: " + installed);
    }
    return std::filesystem::path(installed);
}

}  // namespace vorlane::platform
