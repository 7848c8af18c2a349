#include "platform/download_folder.hpp"

#include <glib.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace vorlane::platform {

namespace {

std::string one_file_name(std::string_view name) {
    std::string file(name);
    std::replace(file.begin(), file.end(), '/', '_');
    if (file.empty() || file == "." || file == "..") return "fichier";
    return file;
}

bool taken(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::filesystem::path download_folder() {
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return std::filesystem::path(downloads != nullptr ? downloads : g_get_home_dir());
}

std::filesystem::path unused_path(const std::filesystem::path& folder, std::string_view name) {
    const std::filesystem::path file = one_file_name(name);
    auto path = folder / file;
    const auto stem = file.stem().string();
    const auto extension = file.extension().string();
    for (int copy = 1; taken(path); ++copy) {
        std::string numbered = stem;
        numbered.append(" (").append(std::to_string(copy)).append(")").append(extension);
        path = folder / numbered;
    }
    return path;
}

}  // namespace vorlane::platform
