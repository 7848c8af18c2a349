/*
 * Manages the desktop session's autostart entry for this program: it builds the entry's command
 * line as the quoted absolute path of the running executable, reads the stored line back and
 * compares it with that line, and writes or removes the entry. Reading and writing both derive the
 * line through startup_command_line, so a reading is true only when the stored line equals what a
 * write would store now. Failures carry fixed French sentences, and write and remove failures keep
 * the platform's cause.
 */
#include "preferences/startup_entry.hpp"

#include <algorithm>
#include <optional>

#include "identity.hpp"
#include "platform/autostart_entry.hpp"
#include "platform/folders.hpp"
#include "support/utf8.hpp"

namespace vorlane {

namespace {

constexpr const char* invalid_path = "Chemin de démarrage invalide.";
constexpr const char* read_failure = "Lecture du démarrage Windows impossible.";
constexpr const char* change_failure = "Modification du démarrage Windows impossible.";
constexpr const char* program_not_found = "Application introuvable.";

// Characters that would change what the session runs: quoting and the escapes and field codes of an
// `Exec` line, and every control character.
bool unsafe_in_command_line(char c) {
    // Bytes below 0x20 and 0x7F are the control characters; a path holding any of these characters
    // is refused rather than escaped.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '`' || c == '$' ||
           c == '%';
}

// Nothing when the user's configuration folder is unknown; otherwise the entry is built from that
// folder and the file name Vorlane.desktop.
std::optional<platform::AutostartEntry> startup_entry() {
    auto config = platform::user_config_dir();
    if (!config) return std::nullopt;
    return platform::AutostartEntry(*config, "Vorlane.desktop");
}

Result<std::string> own_command_line() {
    auto executable = platform::executable_path();
    if (!executable) return Failure{program_not_found};
    return startup_command_line(*executable);
}

}  // namespace

// The path must be absolute, valid UTF-8 and free of unsafe characters: /opt/vorlane/vorlane
// becomes "/opt/vorlane/vorlane" with the quotes included, while a relative path or one holding a
// quote or a $ fails.
Result<std::string> startup_command_line(const std::filesystem::path& executable) {
    const std::string text = executable.string();
    if (!executable.is_absolute() || !is_valid_utf8(text) ||
        std::any_of(text.begin(), text.end(), unsafe_in_command_line)) {
        return Failure{invalid_path};
    }
    return "\"" + text + "\"";
}

Result<bool> read_windows_autostart() {
    auto entry = startup_entry();
    if (!entry) return Failure{read_failure};
    const auto stored = entry->read_command_line();
    if (auto failure = stored.failure()) {
        // An oversized stored line gets its own sentence; every other read failure shares
        // read_failure.
        if (*failure == platform::AutostartEntry::ReadError::too_large) {
            return Failure{"Entrée de démarrage Windows invalide."};
        }
        return Failure{read_failure};
    }
    const auto& command_line = *stored;
    // No stored line means autostart is off, which is an answer and not a failure.
    if (!command_line) return false;
    // A failure to find or quote this executable is passed on as it is, so the stored line is
    // never compared against an invalid one.
    auto expected = own_command_line();
    if (auto failure = expected.failure()) return *failure;
    // An entry that starts another path, such as another copy of the program, reads as false.
    return *command_line == *expected;
}

Status set_windows_autostart(bool wanted) {
    auto entry = startup_entry();
    // Removal needs no executable path, so it still works when the program cannot locate itself.
    if (!wanted) {
        if (!entry) return Failure{change_failure};
        if (auto failure = entry->remove().failure()) return Failure{change_failure, failure->cause()};
        return success();
    }
    // The command line is built before the entry is checked, so an unusable executable path
    // reports its own sentence rather than change_failure.
    auto command_line = own_command_line();
    if (auto failure = command_line.failure()) return *failure;
    if (!entry) return Failure{change_failure};
    if (auto failure = entry->write(identity::product_name, *command_line).failure()) {
        return Failure{change_failure, failure->cause()};
    }
    return success();
}

}  // namespace vorlane
