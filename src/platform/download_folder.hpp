#pragma once

#include <filesystem>
#include <string_view>

namespace vorlane::platform {

// The folder where the user's downloads go: the XDG download folder, or the home folder without one.
std::filesystem::path download_folder();

// Where a file offered as `name` is written in `folder` without replacing any file: the name itself,
// else the name with " (1)", " (2)", ... before its extension. `name` stays one file name inside
// `folder`: every "/" in it becomes "_", and an empty name, "." or ".." becomes "fichier".
std::filesystem::path unused_path(const std::filesystem::path& folder, std::string_view name);

}  // namespace vorlane::platform
