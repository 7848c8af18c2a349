#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace vorlane::platform {

// The folder where the user's downloads go: the XDG download folder, or the home folder without one.
std::filesystem::path download_folder();

// A new, empty file made in a folder for one download, so that no other download or program takes its
// name while the download writes into it. The folder and the file stay open as long as it is held: an
// open file keeps its number on its file system, which no other file can be given meanwhile, even after
// its name is removed; so only this very file is ever removed again.
struct ReservedFile {
    std::filesystem::path folder;
    std::string name;
    UniqueFd opened_folder;
    UniqueFd file;

    std::filesystem::path path() const { return folder / name; }
};

// Creates the file `name` in the open folder `folder`, only if nothing (not even a link) has that name:
// the new file's descriptor, or the errno of the failure.
using CreateNewFile = Result<UniqueFd, int> (*)(int folder, const char* name);
Result<UniqueFd, int> create_new_file(int folder, const char* name);

// How many numbered names are tried after the name offered.
constexpr int max_copies = 9999;

// Reserves the file that a download offered as `name` is written to in `folder`, replacing no file:
// the name itself, else the name with " (1)", " (2)", ... up to " (9999)" before its extension. `name`
// stays one file name inside `folder`: every "/" in it becomes "_", and an empty name, "." or ".."
// becomes "fichier". A name longer than the folder's file system takes is cut, by whole UTF-8
// characters, before its extension and number. Nothing when the folder cannot be opened or a file
// cannot be made in it, or when every name is taken.
std::optional<ReservedFile> reserve_unused_path(const std::filesystem::path& folder, std::string_view name,
                                                CreateNewFile create = create_new_file);

// Removes a reserved file that its download did not fill, unless another file stands under its name
// now. The file is found by its name in the folder where it was made, wherever that folder has gone, so
// that a whole path too long for the system (which is how such a download may fail) does not keep it.
void release(const ReservedFile& file);

}  // namespace vorlane::platform
