/*
 * Tests open_settings_database on a fresh folder: it creates three tables, seeds the legacy
 * profile, records schema version 1 and uses WAL journaling. Reopening keeps existing rows,
 * restores a deleted legacy profile and adds no new version. The file also checks that a
 * non-database file and an uncreatable path are refused, and how reads fail once the lock is
 * broken.
 */
#include <gtest/gtest.h>

#include "settings/settings_db.hpp"
#include "support/temp_folder.hpp"

namespace vorlane {
namespace {

using testing::TempFolder;

// Collects the first column of every row. A non-text value becomes "<not text>", and a statement
// that fails to prepare gives an empty list after a test failure.
std::vector<std::string> column(sqlite::Connection& db, const std::string& sql) {
    std::vector<std::string> values;
    auto statement = sqlite::Statement::prepare(db, sql);
    EXPECT_TRUE(statement.ok()) << sql;
    if (!statement) return values;
    while (statement->step() == sqlite::Step::row) values.push_back(statement->text(0).value_or("<not text>"));
    return values;
}

TEST(SettingsDatabase, NewFolderGetsTablesDefaultProfileAndVersion) {
    TempFolder folder;
    auto db = open_settings_database(folder.path());
    ASSERT_TRUE(db.ok()) << db.message().value_or("");
    EXPECT_EQ(column(*db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              (std::vector<std::string>{"bot_profiles", "schema_migrations", "settings"}));
    EXPECT_EQ(column(*db, "SELECT id||'/'||label FROM bot_profiles"),
              std::vector<std::string>{"legacy/Mon premier bot"});
    // Exactly one version row: version 1, with an applied_at 19 characters long.
    EXPECT_EQ(column(*db, "SELECT version||'@'||length(applied_at) FROM schema_migrations"),
              std::vector<std::string>{"1@19"});
    EXPECT_EQ(column(*db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST(SettingsDatabase, ReopeningKeepsRowsRestoresTheDefaultProfileAndAddsNoVersion) {
    TempFolder folder;
    {
        auto db = open_settings_database(folder.path());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->execute("UPDATE bot_profiles SET label='Renamed';"
                                "INSERT INTO bot_profiles VALUES('other','Autre');"
                                "INSERT INTO settings VALUES('bot','{}');")
                        .ok());
    }
    {
        auto db = open_settings_database(folder.path());
        ASSERT_TRUE(db.ok());
        // The relabelled legacy profile is not reset on reopening, and the version count stays at
        // one.
        EXPECT_EQ(column(*db, "SELECT id||'/'||label FROM bot_profiles ORDER BY rowid"),
                  (std::vector<std::string>{"legacy/Renamed", "other/Autre"}));
        EXPECT_EQ(column(*db, "SELECT CAST(count(*) AS TEXT) FROM schema_migrations"), std::vector<std::string>{"1"});
        ASSERT_TRUE(db->execute("DELETE FROM bot_profiles WHERE id='legacy'").ok());
    }
    auto db = open_settings_database(folder.path());
    ASSERT_TRUE(db.ok());
    // The deleted legacy profile comes back with its default label and a new rowid, so it now
    // sorts after "other".
    EXPECT_EQ(column(*db, "SELECT id||'/'||label FROM bot_profiles ORDER BY rowid"),
              (std::vector<std::string>{"other/Autre", "legacy/Mon premier bot"}));
    EXPECT_EQ(column(*db, "SELECT value FROM settings"), std::vector<std::string>{"{}"});
}

TEST(SettingsDatabase, RefusesAFileThatIsNotADatabase) {
    TempFolder folder;
    // 4096 bytes of 'x' at the database's file name must be refused rather than overwritten.
    testing::write_file(folder / "vorlane.db", std::string(4096, 'x'));
    EXPECT_FALSE(open_settings_database(folder.path()).ok());
}

TEST(SettingsDatabase, FailsWhereTheFileCannotBeCreated) {
    TempFolder folder;
    // Opening does not create missing parent folders.
    EXPECT_FALSE(open_settings_database(folder / "missing" / "deeper").ok());
}

TEST(SettingsDatabase, ReadsAnswerStorageUnavailableOnceTheLockIsUnusable) {
    TempFolder folder;
    auto opened = open_settings_database(folder.path());
    ASSERT_TRUE(opened.ok());
    SettingsDb db(std::move(*opened));
    EXPECT_TRUE(read_setting(db, "preferences").ok());
    // An exception thrown while the lock is held leaves it unusable. Later reads then answer
    // "Stockage indisponible." instead of throwing.
    try {
        auto holder = db.lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
    auto read = read_setting(db, "preferences");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.message(), "Stockage indisponible.");
}

}  // namespace
}  // namespace vorlane
