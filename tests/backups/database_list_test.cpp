/*
 * Checks check_database_integrity and collect_backup_files. The first test builds one file of each
 * kind (sound, damaged, not a database, empty, missing) and compares the message each check gives,
 * with "ok" standing for success. The list tests show what the backup of a data folder holds:
 * vorlane.db even when the folder does not exist yet, engine.db once it is present, and one
 * database-<id>.sqlite for each accepted row of engine.db's database_connections table. They also
 * show which message each kind of bad row brings.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "backups/database_list.hpp"
#include "backups/integrity.hpp"
#include "database_files.hpp"

namespace vorlane::backups {
namespace {

using testing::DataFolder;
using testing::make_database;
using testing::run_sql;
using testing::TempFolder;
using testing::write_file;

// Success carries no message, so it is mapped to "ok" and every outcome compares as a string.
std::string check_message(const std::filesystem::path& file) {
    auto checked = check_database_integrity(file.string());
    return checked.message().value_or("ok");
}

// Overwrites the type byte of the database's third page.
void damage_third_page(const std::filesystem::path& file) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(2 * 4096);
    out.put('\x07');
}

TEST(DatabaseCheck, TellsSoundDamagedForeignAndMissingFilesApart) {
    TempFolder folder;
    make_database(folder / "sound.db", {"a", "b"});
    // The file starts with table items only; the next statement adds two more tables.
    make_database(folder / "damaged.db", {});
    // VACUUM rebuilds the file at the requested 4096-byte page size. The two extra tables take
    // pages after items, so the third page belongs to a table the check must read.
    run_sql(folder / "damaged.db",
            "PRAGMA page_size=4096; VACUUM; CREATE TABLE t(x); CREATE TABLE u(y);"
            "INSERT INTO u VALUES(randomblob(100));");
    // The damage goes on page 3 (byte 8192). damage_database's page 2 would hit items instead.
    damage_third_page(folder / "damaged.db");
    write_file(folder / "text.db", "this is not a database, only some text that is long enough to be read");
    // A zero-length file counts as sound: SQLite reads it as an empty database.
    write_file(folder / "empty.db", "");

    EXPECT_EQ(check_message(folder / "sound.db"), "ok");
    EXPECT_EQ(check_message(folder / "empty.db"), "ok");
    EXPECT_EQ(check_message(folder / "damaged.db"), "Intégrité SQLite incorrecte.");
    EXPECT_EQ(check_message(folder / "text.db"), "Base SQLite invalide.");
    EXPECT_EQ(check_message(folder / "missing.db"), "Base de sauvegarde inaccessible.");
    // The check opens the missing path without creating a file there.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.db"));
    // A path with an embedded NUL byte is refused as inaccessible rather than being cut at the NUL
    // to "a".
    EXPECT_EQ(check_message(std::string("a\0b", 3)), "Base de sauvegarde inaccessible.");
}

std::vector<std::string> files_of(const std::vector<FileEntry>& entries) {
    std::vector<std::string> files;
    for (const auto& entry : entries) files.push_back(entry.file);
    return files;
}

TEST(DatabaseList, SettingsAndEngineDatabases) {
    TempFolder root;
    const auto data = root / "data";
    // No data folder and no engine.db exist yet; the list still holds the settings database as a
    // (name, target path) pair.
    EXPECT_EQ(collect_backup_files(data).value(),
              (std::vector<FileEntry>{{"vorlane.db", data.string() + "/vorlane.db"}}));
    // Even an empty engine.db is listed.
    write_file(data / "engine.db", "");
    EXPECT_EQ(collect_backup_files(data).value(),
              (std::vector<FileEntry>{{"vorlane.db", data.string() + "/vorlane.db"},
                                      {"engine.db", data.string() + "/engine.db"}}));
    // Not the table: another case, or a view.
    run_sql(data / "engine.db", "CREATE VIEW database_connections AS SELECT 1 AS application_id, 2 AS file_path;");
    // With a view in place of the table, no connected databases are added and the list is not
    // refused.
    EXPECT_EQ(files_of(collect_backup_files(data).value()), (std::vector<std::string>{"vorlane.db", "engine.db"}));
    run_sql(data / "engine.db",
            "DROP VIEW database_connections;"
            "CREATE TABLE Database_Connections(application_id, file_path);"
            "INSERT INTO Database_Connections VALUES(1, 2);");
    // A table named Database_Connections whose rows hold integers adds nothing either.
    EXPECT_EQ(files_of(collect_backup_files(data).value()), (std::vector<std::string>{"vorlane.db", "engine.db"}));
    write_file(data / "engine.db", "not a database at all, just words in a file of some length");
    // A non-database engine.db makes the whole listing fail with the integrity check's message.
    EXPECT_EQ(collect_backup_files(data).message(), "Base SQLite invalide.");
}

TEST(DatabaseList, ConnectedDatabases) {
    DataFolder data;
    const auto bots = data.root / "bots";
    std::filesystem::create_directories(bots);
    make_database(bots / "one.sqlite", {"1"});
    make_database(bots / "two.sqlite", {"2"});
    make_database(bots / "three.sqlite", {"3"});
    // These two files have a view named settings and a table named Settings. The second case shows
    // both are still listed as connected databases.
    run_sql(bots / "settings-view.sqlite", "CREATE VIEW settings AS SELECT 1;");
    run_sql(bots / "capital-settings.sqlite", "CREATE TABLE Settings(x);");
    // workflows.sqlite also gets a workflows table; the case that connects it is refused as a
    // reserved internal file.
    make_database(bots / "workflows.sqlite", {});
    run_sql(bots / "workflows.sqlite", "CREATE TABLE workflows(x)");
    // The columns have no declared types, so integers, NULL and blobs are stored as given. This
    // lets cases show that only text ids and text paths pass.
    const std::string table = "CREATE TABLE IF NOT EXISTS database_connections(application_id, file_path);";
    // Each case first deletes every row, so only its own rows are listed.
    const std::string rows = "DELETE FROM database_connections; INSERT INTO database_connections VALUES";

    // In the accepted rows, ids of 17 to 20 digits give database-<id>.sqlite. A 16- or 21-digit
    // id, a leading '+', a relative or empty path, a duplicated id, a missing file or a reserved
    // file each refuse the whole list. A non-text id or path gives "Connexion invalide.".
    const struct {
        std::string values;
        std::string outcome;
    } cases[] = {
        {"", "vorlane.db engine.db"},
        {"('12345678901234567','" + bots.string() + "/one.sqlite'),('12345678901234567890','" + bots.string() +
             "/two.sqlite'),('11111111111111111','" + bots.string() + "/settings-view.sqlite'),('21111111111111111','" +
             bots.string() + "/capital-settings.sqlite')",
         "vorlane.db engine.db database-12345678901234567.sqlite database-12345678901234567890.sqlite "
         "database-11111111111111111.sqlite database-21111111111111111.sqlite"},
        {"(12345678901234567,'" + bots.string() + "/one.sqlite')", "Connexion invalide."},
        {"('12345678901234567',NULL)", "Connexion invalide."},
        {"('12345678901234567',x'2f61')", "Connexion invalide."},
        {"('1234567890123456','" + bots.string() + "/one.sqlite')", "Connexion de base invalide."},
        {"('123456789012345678901','" + bots.string() + "/one.sqlite')", "Connexion de base invalide."},
        {"('+2345678901234567','" + bots.string() + "/one.sqlite')", "Connexion de base invalide."},
        {"('12345678901234567','bots/one.sqlite')", "Connexion de base invalide."},
        {"('12345678901234567','')", "Connexion de base invalide."},
        {"('12345678901234567','" + bots.string() + "/missing.sqlite')", "Base de sauvegarde inaccessible."},
        {"('12345678901234567','" + data.path().string() + "/vorlane.db')",
         "Une base connectée pointe vers un fichier interne réservé."},
        {"('12345678901234567','" + bots.string() + "/workflows.sqlite')",
         "Une base connectée pointe vers un fichier interne réservé."},
        // One application id twice would give two copies of one name.
        {"('12345678901234567','" + bots.string() + "/one.sqlite'),('12345678901234567','" + bots.string() +
             "/two.sqlite')",
         "Connexion de base invalide."},
        // The same file under two ids gives two copies.
        {"('12345678901234567','" + bots.string() + "/one.sqlite'),('22345678901234567','" + bots.string() +
             "/one.sqlite')",
         "vorlane.db engine.db database-12345678901234567.sqlite database-22345678901234567.sqlite"},
    };
    for (const auto& c : cases) {
        // The first case, with empty values, only creates the table, so the table has no rows.
        run_sql(data / "engine.db", table + (c.values.empty() ? "" : rows + c.values));
        auto list = collect_backup_files(data.path());
        std::string outcome = list.message().value_or("");
        if (list) {
            // On a refusal the message is the outcome and no names are added. On success the names
            // follow with one space between them, for example "vorlane.db engine.db".
            for (const auto& entry : *list) outcome += (outcome.empty() ? "" : " ") + entry.file;
        }
        EXPECT_EQ(outcome, c.outcome) << c.values;
    }
    // The connected databases' targets are the stored paths, as stored.
    run_sql(data / "engine.db", rows + "('12345678901234567','" + bots.string() + "/./one.sqlite')");
    // The two internal files come first, so back() is the one connected database.
    EXPECT_EQ(collect_backup_files(data.path())->back().target, bots.string() + "/./one.sqlite");
}

}  // namespace
}  // namespace vorlane::backups
