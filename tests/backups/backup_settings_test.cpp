/*
 * Checks read_backup_settings and save_backup_settings on backup-settings.json in a temporary
 * folder. Reading accepts only a complete, in-range object, or a three-element array, and
 * otherwise falls back to defaults without touching the file. Saving writes exact compact JSON
 * beside the given engine database path, and only when every value is in range.
 */
#include <gtest/gtest.h>

#include "backups/backup_settings.hpp"
#include "support/temp_folder.hpp"

namespace vorlane::backups {
namespace {

using testing::TempFolder;
using testing::write_file;

TEST(BackupSettingsFile, ReadStrictlyOrDefaults) {
    TempFolder data;
    // The defaults are disabled, every 24 hours, keeping 10. A missing file gives them, and
    // reading does not create it.
    const BackupSettings defaults{false, 24, 10};
    EXPECT_EQ(read_backup_settings(data.path()), defaults);
    EXPECT_FALSE(std::filesystem::exists(data / "backup-settings.json"));

    // Traced from the cases: intervalHours runs from 1 to 168 and retention from 1 to 100, so 0,
    // 169 and 101 fall back. So do repeated or extra keys, fractional or negative numbers, a
    // non-boolean enabled, trailing text, extra leading bytes, a short array and empty or
    // unreadable text. Surrounding whitespace and any key order are accepted.
    const struct {
        std::string text;
        BackupSettings read;
    } cases[] = {
        {R"({"enabled":true,"intervalHours":12,"retention":5})", {true, 12, 5}},
        {" \n{\"retention\":100,\"enabled\":true,\"intervalHours\":168}\r\n\t", {true, 168, 100}},
        {"[true,12,5]", {true, 12, 5}},
        {R"({"enabled":true,"intervalHours":1,"retention":1})", {true, 1, 1}},
        {R"({"enabled":true,"intervalHours":0,"retention":5})", defaults},
        {R"({"enabled":true,"intervalHours":169,"retention":5})", defaults},
        {R"({"enabled":true,"intervalHours":12,"retention":0})", defaults},
        {R"({"enabled":true,"intervalHours":12,"retention":101})", defaults},
        {"\xEF\xBB\xBF{\"enabled\":true,\"intervalHours\":12,\"retention\":5}", defaults},
        {R"({"enabled":true,"enabled":true,"intervalHours":12,"retention":5})", defaults},
        {R"({"enabled":true,"intervalHours":12,"retention":5,"x":1})", defaults},
        {R"({"enabled":true,"intervalHours":24.0,"retention":5})", defaults},
        {R"({"enabled":true,"intervalHours":-12,"retention":5})", defaults},
        {R"({"enabled":1,"intervalHours":12,"retention":5})", defaults},
        {R"({"enabled":true,"intervalHours":12,"retention":5} x)", defaults},
        {R"({"intervalHours":12,"retention":5})", defaults},
        {"[true,12]", defaults},
        {"\xFF", defaults},
        {"", defaults},
    };
    for (const auto& c : cases) {
        write_file(data / "backup-settings.json", c.text);
        EXPECT_EQ(read_backup_settings(data.path()), c.read) << c.text;
        // Reading never rewrites the file, even when it falls back.
        EXPECT_EQ(testing::read_file(data / "backup-settings.json"), c.text);
    }
}

TEST(BackupSettingsFile, SavedByteExactOnlyInRange) {
    TempFolder data;
    const auto engine_db = data / "engine.db";
    ASSERT_TRUE(save_backup_settings(engine_db, {true, 12, 5}).ok());
    EXPECT_EQ(testing::read_file(data / "backup-settings.json"),
              R"({"enabled":true,"intervalHours":12,"retention":5})");
    // A retention of 4294967296, which is 2^32, is refused like the other out-of-range values.
    for (const BackupSettings out_of_range : {BackupSettings{true, 0, 5}, BackupSettings{true, 169, 5},
                                              BackupSettings{true, 12, 0}, BackupSettings{false, 12, 4294967296}}) {
        EXPECT_EQ(save_backup_settings(engine_db, out_of_range).message(),
                  "Intervalle : 1 à 168 heures ; conservation : 1 à 100 sauvegardes.");
    }
    // Refused saves leave the earlier file as it was.
    EXPECT_EQ(read_backup_settings(data.path()), (BackupSettings{true, 12, 5}));
    ASSERT_TRUE(save_backup_settings(engine_db, {false, 168, 100}).ok());
    EXPECT_EQ(testing::read_file(data / "backup-settings.json"),
              R"({"enabled":false,"intervalHours":168,"retention":100})");
    // Only the file itself is left in the folder: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.path()), {}), 1);
    // A path with no parent folder gets one sentence, and a missing parent folder gets the
    // write-failure sentence.
    EXPECT_EQ(save_backup_settings("engine.db", {true, 12, 5}).message(), "Dossier inaccessible.");
    EXPECT_EQ(save_backup_settings(data / "missing" / "engine.db", {true, 12, 5}).message(),
              "Enregistrement impossible.");
}

}  // namespace
}  // namespace vorlane::backups
