#include "platform/autostart_entry.hpp"

#include <glib.h>

#include <system_error>

#include "support/glib_handles.hpp"

namespace vorlane::platform {

namespace {

constexpr const char* entry_group = G_KEY_FILE_DESKTOP_GROUP;

// An `Exec` line that is not UTF-8 is still a command line, only not this program's: its text with
// every byte that is not UTF-8 replaced by U+FFFD.
// GNOME's own switch beside the standard `Hidden`: the session skips an entry that sets it false.
constexpr const char* gnome_enabled_key = "X-GNOME-Autostart-enabled";

// Whether the desktop has switched the entry off with its own keys, read as the session reads them: a
// `Hidden` that is true, or GNOME's switch that is false (a key missing or not a boolean changes nothing).
bool switched_off(GKeyFile* file) {
    if (g_key_file_get_boolean(file, entry_group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr)) return true;
    GErrorPtr error;
    const bool enabled = g_key_file_get_boolean(file, entry_group, gnome_enabled_key, error.out());
    return !error && !enabled;
}

std::string exec_with_bad_bytes_replaced(GKeyFile* file) {
    GText raw(g_key_file_get_value(file, entry_group, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
    if (!raw) return {};
    GText valid(g_utf8_make_valid(raw.get(), -1));
    return valid.get();
}

}  // namespace

AutostartEntry::AutostartEntry(const std::filesystem::path& config_dir, const std::string& file_name)
    : path_(config_dir / "autostart" / file_name) {}

Result<std::optional<std::string>, AutostartEntry::ReadError> AutostartEntry::read_command_line() const {
    std::error_code error;
    const auto status = std::filesystem::status(path_, error);
    if (status.type() == std::filesystem::file_type::not_found) return std::optional<std::string>{};
    if (error || !std::filesystem::is_regular_file(status)) return ReadError::unreadable;
    const auto size = std::filesystem::file_size(path_, error);
    if (error) return ReadError::unreadable;
    if (size > max_size) return ReadError::too_large;

    GKeyFilePtr file(g_key_file_new());
    GErrorPtr load_error;
    if (!g_key_file_load_from_file(file.get(), path_.c_str(), G_KEY_FILE_NONE, load_error.out())) {
        if (load_error && load_error->domain == G_FILE_ERROR && load_error->code == G_FILE_ERROR_NOENT) {
            return std::optional<std::string>{};
        }
        return ReadError::unreadable;
    }
    if (switched_off(file.get())) return std::optional<std::string>{};
    GText exec(g_key_file_get_string(file.get(), entry_group, G_KEY_FILE_DESKTOP_KEY_EXEC, load_error.out()));
    if (exec) return std::optional<std::string>(exec.get());
    if (load_error && load_error->domain == G_KEY_FILE_ERROR) {
        if (load_error->code == G_KEY_FILE_ERROR_UNKNOWN_ENCODING) {
            return std::optional<std::string>(exec_with_bad_bytes_replaced(file.get()));
        }
        // An empty entry, or one without the group or its `Exec` key, starts nothing.
        if (load_error->code == G_KEY_FILE_ERROR_GROUP_NOT_FOUND ||
            load_error->code == G_KEY_FILE_ERROR_KEY_NOT_FOUND) {
            return std::optional<std::string>{};
        }
    }
    return ReadError::unreadable;
}

Status AutostartEntry::write(std::string_view display_name, std::string_view command_line) const {
    std::error_code error;
    std::filesystem::create_directories(path_.parent_path(), error);
    if (error) return Failure::internal(error.message());
    GKeyFilePtr file(g_key_file_new());
    const std::string name(display_name);
    const std::string exec(command_line);
    g_key_file_set_string(file.get(), entry_group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(file.get(), entry_group, G_KEY_FILE_DESKTOP_KEY_NAME, name.c_str());
    g_key_file_set_string(file.get(), entry_group, G_KEY_FILE_DESKTOP_KEY_EXEC, exec.c_str());
    // Saving goes through a temporary file renamed over the entry, so a crash never leaves half of one.
    GErrorPtr save_error;
    if (!g_key_file_save_to_file(file.get(), path_.c_str(), save_error.out())) {
        return Failure::internal(save_error ? save_error->message : "the autostart entry was not saved");
    }
    return success();
}

Status AutostartEntry::remove() const {
    std::error_code error;
    std::filesystem::remove(path_, error);
    if (error) return Failure::internal(error.message());
    return success();
}

}  // namespace vorlane::platform
