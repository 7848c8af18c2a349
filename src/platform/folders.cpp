#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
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

Result<std::filesystem::path> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Failure::internal(error.message());
    return path;
}

}  // namespace vorlane::platform
