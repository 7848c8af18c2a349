/*
 * Tests the restore that apply_pending_restore carries out at start-up. It reads
 * restore-pending.txt, checks the named backup against the live databases, saves them in a safety
 * backup, copies the backup's files over them and writes its outcome to restore-result.txt. The
 * Restore fixture connects a bot database, writes one backup, then adds a second row to each of
 * the three databases: "untouched" means two rows each and "restored" means only the first.
 * RestoreSeams let a test replace file removal, the integrity check and each sqlite3_backup_step
 * call, and ScriptedSteps feeds set step results. Other tests use a lock-holding process, a forked
 * child with a one-byte file size limit, or restore_database_files directly.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <system_error>

#include "backups/backup_list.hpp"
#include "backups/layout.hpp"
#include "backups/pending_restore.hpp"
#include "backups/restore_files.hpp"
#include "backups/write_backup.hpp"
#include "database_files.hpp"
#include "support/sqlite.hpp"

namespace vorlane::backups {
namespace {

using testing::connect_database;
using testing::DataFolder;
using testing::make_database;
using testing::read_file;
using testing::read_values;
using testing::run_sql;
using testing::write_file;

using Values = std::vector<std::string>;

// Answers the scripted results first, one per step, then lets SQLite copy for real.
class ScriptedSteps {
public:
    // Results are taken from the front, in the order given.
    explicit ScriptedSteps(std::deque<int> script) : script_(std::move(script)) {}
    BackupStepper stepper() {
        // The stepper captures this, so the ScriptedSteps object must outlive every call made
        // through it.
        return [this](sqlite3_backup* backup, int pages) {
            // Real steps are counted too; the count is printed when a case fails.
            ++calls_;
            // Once the script runs out, each call is a real copy step with the page count it was
            // given.
            if (script_.empty()) return sqlite3_backup_step(backup, pages);
            const int result = script_.front();
            script_.pop_front();
            return result;
        };
    }
    int calls() const { return calls_; }

private:
    std::deque<int> script_;
    int calls_ = 0;
};

// Tests that append notes about damaged files compare this sentence as a prefix.
constexpr const char* restored = "Sauvegarde restaurée. Les tokens restent ceux du coffre Windows.";

class Restore : public ::testing::Test {
protected:
    // backup_ records the state in which each database holds only its first row.
    void SetUp() override {
        make_database(data_.root / "bot.sqlite", {"bot-old"});
        connect_database(data_.path(), "12345678901234567", data_.root / "bot.sqlite");
        // With the bot connected, the backup holds vorlane.db, engine.db and
        // database-12345678901234567.sqlite.
        auto written = write_backup(data_.path());
        ASSERT_TRUE(written.ok()) << written.message().value_or("");
        backup_ = *written;
        // What the program did since the backup.
        run_sql(data_ / "vorlane.db", "INSERT INTO items VALUES('settings-2')");
        run_sql(data_ / "engine.db", "INSERT INTO items VALUES('engine-2')");
        run_sql(data_.root / "bot.sqlite", "INSERT INTO items VALUES('bot-new')");
    }
    // Returns the contents of restore-result.txt. When a run writes no result, an earlier one is
    // returned unchanged.
    std::string apply(const std::string& pending, const RestoreSeams& seams = {}) {
        write_file(data_ / "restore-pending.txt", pending);
        apply_pending_restore(data_.path(), seams);
        return read_file(data_ / "restore-result.txt");
    }
    void expect_live(const Values& settings, const Values& engine, const Values& bot) {
        EXPECT_EQ(read_values(data_ / "vorlane.db"), settings);
        EXPECT_EQ(read_values(data_ / "engine.db"), engine);
        EXPECT_EQ(read_values(data_.root / "bot.sqlite"), bot);
    }
    void expect_untouched() {
        expect_live({"settings-1", "settings-2"}, {"engine-1", "engine-2"}, {"bot-old", "bot-new"});
    }

    DataFolder data_;
    Manifest backup_;
};

TEST_F(Restore, PutsTheBackupBackBehindASafetyBackup) {
    // Spaces, a tab, a no-break space (C2 A0 in UTF-8) and CR LF around the id are all ignored.
    EXPECT_EQ(apply(" \t\xC2\xA0" + backup_.id + "\r\n"), restored);
    expect_live({"settings-1"}, {"engine-1"}, {"bot-old"});
    EXPECT_FALSE(std::filesystem::exists(data_ / "restore-pending.txt"));
    // list_backups puts the safety backup at index 0 here and the restored backup at index 1.
    const auto backups = list_backups(data_.path());
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups[1].id, backup_.id);
    const auto safety = backup_folder(data_.path(), backups[0].id);
    // The safety backup keeps the live state from just before the restore, with both rows.
    EXPECT_EQ(read_values(safety / "vorlane.db"), (Values{"settings-1", "settings-2"}));
    EXPECT_EQ(read_values(safety / "database-12345678901234567.sqlite"), (Values{"bot-old", "bot-new"}));
}

// A bot that died in the middle of a transaction left a hot journal: the restore rolls it back and
// saves the database, as it was before that transaction, in the safety backup.
TEST_F(Restore, ADatabaseWithAHotJournalIsRestored) {
    // The writer's transaction never committed, so once the journal is rolled back the bot
    // database again holds bot-old and bot-new.
    testing::leave_hot_journal(data_.root / "bot.sqlite");
    EXPECT_EQ(apply(backup_.id), restored);
    expect_live({"settings-1"}, {"engine-1"}, {"bot-old"});
    const auto safety = backup_folder(data_.path(), list_backups(data_.path())[0].id);
    // The half-written rows from the killed transaction are not in the safety copy.
    EXPECT_EQ(read_values(safety / "database-12345678901234567.sqlite"), (Values{"bot-old", "bot-new"}));
}

TEST_F(Restore, RefusalsLeaveTheDatabasesUntouched) {
    make_database(data_.root / "other.sqlite", {});
    // Each pending function runs in the loop just before its apply, and its changes to the
    // connections stay for the later cases. That is why the later cases clear the table before
    // reconnecting.
    const struct {
        std::string name;
        std::function<std::string()> pending;  // prepares the case and gives the pending file's text
        std::string result;
    } cases[] = {
        {"empty", [] { return std::string(); }, "Sauvegarde invalide."},
        {"white space only", [] { return std::string(" \n\t"); }, "Sauvegarde invalide."},
        {"byte-order mark", [this] { return "\xEF\xBB\xBF" + backup_.id; }, "Sauvegarde invalide."},
        {"deleted backup", [] { return std::string("backup-1-1"); }, "Sauvegarde introuvable."},
        {"connected since",
         [this] {
             // A second connected database makes the list differ from the backup's list.
             connect_database(data_.path(), "22345678901234567", data_.root / "other.sqlite");
             return backup_.id;
         },
         "La liste des bases connectées a changé. Restauration complète refusée pour préserver les données."},
        {"reconnected elsewhere",
         [this] {
             run_sql(data_ / "engine.db", "DELETE FROM database_connections;");
             // The same id now points at another file, so the stored paths no longer match.
             connect_database(data_.path(), "12345678901234567", data_.root / "other.sqlite");
             return backup_.id;
         },
         "Les chemins des bases ont changé. Reconnectez les fichiers d’origine avant restauration."},
        {"damaged copy",
         [this] {
             run_sql(data_ / "engine.db", "DELETE FROM database_connections;");
             connect_database(data_.path(), "12345678901234567", data_.root / "bot.sqlite");
             // The backup's own copy of engine.db is overwritten, so the check of the backup's
             // files refuses the restore.
             write_file(backup_folder(data_.path(), backup_.id) / "engine.db", "no longer a database, only text here");
             return backup_.id;
         },
         "Base SQLite invalide."},
        // A restore passes the check's sentence on as it stands, without naming the file.
        {"connected database out of reach",
         [this] {
             // A folder with a database-like name stands in for a connected file that cannot be
             // opened as a database.
             std::filesystem::create_directory(data_.root / "folder.sqlite");
             run_sql(data_ / "engine.db", "DELETE FROM database_connections;");
             connect_database(data_.path(), "12345678901234567", data_.root / "folder.sqlite");
             return backup_.id;
         },
         "Base de sauvegarde inaccessible."},
    };
    // Every refusal must consume the pending file, add no safety backup and leave all three
    // databases as they were.
    for (const auto& c : cases) {
        const auto backups_before = list_backups(data_.path()).size();
        EXPECT_EQ(apply(c.pending()), c.result) << c.name;
        EXPECT_FALSE(std::filesystem::exists(data_ / "restore-pending.txt")) << c.name;
        // The count is taken before each case, so a safety backup made in any case would show up.
        EXPECT_EQ(list_backups(data_.path()).size(), backups_before) << c.name << ": no safety backup";
        expect_untouched();
    }
}

// Set-aside files are found by the ".damaged-" text in their name. The part before it is the
// original file name.
std::vector<std::filesystem::path> set_aside_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Only the folder's top level is scanned, not its subfolders.
        if (entry.path().filename().string().find(".damaged-") != std::string::npos) files.push_back(entry.path());
    }
    return files;
}

TEST_F(Restore, DamagedOrMissingLiveFilesAreSetAsideAndRestored) {
    const auto bot = data_.root / "bot.sqlite";
    const struct {
        std::string name;
        std::function<void()> harm;
        std::vector<std::filesystem::path> damaged;
    } cases[] = {
        {"engine.db damaged: the connected bot database is still restored",
         [&] { testing::damage_database(data_ / "engine.db"); },
         {data_ / "engine.db"}},
        {"vorlane.db not a database, bot database damaged",
         [&] {
             std::filesystem::remove(data_ / "vorlane.db-wal");
             std::filesystem::remove(data_ / "vorlane.db-shm");
             // After the WAL files are removed, 8192 bytes of 'x' make vorlane.db a file that is
             // not a database at all.
             write_file(data_ / "vorlane.db", std::string(8192, 'x'));
             testing::damage_database(bot);
         },
         {data_ / "vorlane.db", bot}},
        {"vorlane.db and the bot database missing",
         [&] {
             std::filesystem::remove(data_ / "vorlane.db");
             std::filesystem::remove(data_ / "vorlane.db-wal");
             std::filesystem::remove(bot);
         },
         {}},
    };
    for (const auto& c : cases) {
        run_sql(bot, "PRAGMA page_size=4096; VACUUM;");  // two pages: the damage falls on the table
        c.harm();
        std::vector<std::string> harmed_bytes;
        // The bytes are taken before the restore, so each set-aside copy can be compared with the
        // file exactly as it was harmed.
        for (const auto& file : c.damaged) harmed_bytes.push_back(read_file(file));

        const auto outcome = apply(backup_.id);
        ASSERT_TRUE(outcome.starts_with(restored)) << c.name << ": " << outcome;
        expect_live({"settings-1"}, {"engine-1"}, {"bot-old"});
        // Each damaged file kept, whole, beside where it was, and named in the outcome.
        std::vector<std::filesystem::path> aside;
        for (const auto& folder : {data_.path(), data_.root.path()}) {
            for (const auto& file : set_aside_files(folder)) aside.push_back(file);
        }
        ASSERT_EQ(aside.size(), c.damaged.size()) << c.name;
        for (std::size_t i = 0; i < aside.size(); ++i) {
            // Cutting the name at ".damaged-" gives back the original path, which must be one of
            // this case's damaged files.
            const auto original =
                std::find(c.damaged.begin(), c.damaged.end(),
                          aside[i].parent_path() /
                              aside[i].filename().string().substr(0, aside[i].filename().string().find(".damaged-")));
            ASSERT_NE(original, c.damaged.end()) << aside[i];
            EXPECT_EQ(read_file(aside[i]), harmed_bytes[original - c.damaged.begin()]) << aside[i];
            EXPECT_NE(outcome.find(" Base endommagée mise de côté : " + aside[i].string() + "."), std::string::npos)
                << outcome;
            std::filesystem::remove(aside[i]);
        }
        // The safety backup holds what was sound.
        EXPECT_EQ(list_backups(data_.path()).front().files.size(), 3 - c.damaged.size() - (c.damaged.empty() ? 2 : 0))
            << c.name;
        // Back to the state the fixture left, for the next case.
        run_sql(data_ / "vorlane.db", "INSERT INTO items VALUES('settings-2')");
        run_sql(data_ / "engine.db", "INSERT INTO items VALUES('engine-2')");
        run_sql(bot, "INSERT INTO items VALUES('bot-new')");
    }
}

TEST_F(Restore, AJournalThatCannotBeReadSendsTheUserToTheSafetyBackup) {
    // The journal is cut off after "safety":, so the restore cannot tell which safety backup
    // applies.
    write_file(data_ / "restore-journal.json", "{\"backup\":\"" + backup_.id + "\",\"safety\":");
    apply_pending_restore(data_.path());
    EXPECT_EQ(read_file(data_ / "restore-result.txt"),
              "Restauration interrompue et retour automatique incomplet. Fermez les outils SQLite et utilisez la "
              "sauvegarde de secours conservée dans le dossier backups.");
    // The unreadable journal is removed, so the next start does not report the same failure again.
    EXPECT_FALSE(std::filesystem::exists(data_ / "restore-journal.json"));
    expect_untouched();
}

TEST_F(Restore, NothingHappensWithoutAReadablePendingFile) {
    write_file(data_ / "restore-result.txt", "earlier outcome");
    apply_pending_restore(data_.path());
    // An id containing byte FF is not valid UTF-8. The pending file is treated as unreadable: it
    // stays in place and the earlier result is not replaced.
    EXPECT_EQ(apply("backup-\xFF"), "earlier outcome");
    EXPECT_TRUE(std::filesystem::exists(data_ / "restore-pending.txt"));
    expect_untouched();
}

TEST_F(Restore, APendingFileThatCannotBeRemovedIsNotRestored) {
    RestoreSeams seams;
    // The pending file cannot be removed, so the restore stops before any safety backup is made or
    // any database is touched.
    seams.remove_file = [](const std::filesystem::path&) { return false; };
    EXPECT_EQ(apply(backup_.id, seams), "Préparation de restauration impossible.");
    expect_untouched();
    EXPECT_EQ(list_backups(data_.path()).size(), 1u);
}

// Another process (an SQLite tool, say) keeps a live database locked through the whole restore: the
// database is busy, not invalid. The restore is tried at that start only: the next start, with the
// database free again, restores nothing over what the user has changed since.
TEST_F(Restore, ADatabaseBusyThroughTheChecksIsReportedAndNotTriedAgain) {
    for (const auto& locked : {data_ / "vorlane.db", data_.root / "bot.sqlite"}) {
        {
            // The lock lives only in this block, because expect_untouched has to read the
            // databases after the holder is killed.
            testing::HeldLock lock(locked);
            EXPECT_EQ(apply(backup_.id), "Base occupée : réessayez dans un instant.") << locked;
            EXPECT_FALSE(std::filesystem::exists(data_ / "restore-pending.txt")) << locked;
            EXPECT_FALSE(std::filesystem::exists(data_ / "restore-journal.json")) << locked;
            EXPECT_EQ(list_backups(data_.path()).size(), 1u) << "no safety backup";
        }
        expect_untouched();
        // A change made after the failed attempt must survive the next start.
        run_sql(data_.root / "bot.sqlite", "INSERT INTO items VALUES('bot-later')");
        apply_pending_restore(data_.path());  // the next start
        // The pending file is gone, so the next start does not restore the backup over bot-later.
        EXPECT_EQ(read_file(data_ / "restore-result.txt"), "Base occupée : réessayez dans un instant.") << locked;
        EXPECT_EQ(read_values(data_.root / "bot.sqlite"), (Values{"bot-old", "bot-new", "bot-later"})) << locked;
        run_sql(data_.root / "bot.sqlite", "DELETE FROM items WHERE value='bot-later'");
    }
    // Asked again, with the database free, it is restored.
    EXPECT_EQ(apply(backup_.id), restored);
    expect_live({"settings-1"}, {"engine-1"}, {"bot-old"});
}

// A start on a full disk (here: no file may grow past one byte) cannot record how far the restore goes.
// The restore is still tried at that start only: the next start, with room again, restores nothing over
// what the user has changed since.
TEST_F(Restore, AStartThatCannotRecordTheRestoreDoesNotLeaveItForTheNext) {
    write_file(data_ / "restore-pending.txt", backup_.id);
    // The start runs in a child, so the file size limit and the ignored SIGXFSZ affect only that
    // process.
    const pid_t start = ::fork();
    ASSERT_GE(start, 0);
    if (start == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past one byte fails with an error instead of killing the
        // child.
        const rlimit one_byte{1, 1};
        // _exit ends the child without running the test process's exit handlers.
        if (::setrlimit(RLIMIT_FSIZE, &one_byte) != 0) ::_exit(2);
        apply_pending_restore(data_.path());
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(start, &status, 0), start);
    // The child must finish the restore attempt and exit normally, with status 0.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(data_ / "restore-pending.txt"));
    // The pending file was already consumed, so this start finds nothing to do.
    apply_pending_restore(data_.path());  // the next start
    expect_untouched();
    EXPECT_EQ(list_backups(data_.path()).size(), 1u) << "no safety backup";
}

// A backup meets the same busy database: it says so, in the check's own words.
TEST_F(Restore, ABackupOfABusyDatabaseSaysItIsBusy) {
    // The lock is held until the end of the test, so write_backup meets the bot database busy.
    testing::HeldLock lock(data_.root / "bot.sqlite");
    EXPECT_EQ(write_backup(data_.path()).message(), "Base occupée : réessayez dans un instant.");
}

// Whatever the restore throws (a thread that cannot be created, memory exhausted) ends it with a
// French outcome, and the start goes on.
TEST_F(Restore, AFailureThrownInsideTheRestoreBecomesItsOutcome) {
    RestoreSeams check_throws;
    // The replaced check throws before anything is copied, so no safety backup is made.
    check_throws.check = [](const std::string&) -> Result<sqlite::Connection> {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_EQ(apply(backup_.id, check_throws), "Préparation de restauration impossible.");
    expect_untouched();
    EXPECT_FALSE(std::filesystem::exists(data_ / "restore-pending.txt"));
    EXPECT_FALSE(std::filesystem::exists(data_ / "restore-journal.json"));
    EXPECT_EQ(list_backups(data_.path()).size(), 1u);

    // Thrown while the backup is copied back: the safety backup is put back.
    RestoreSeams copy_throws;
    // The copies counter lives in the mutable lambda. The first call copies vorlane.db back in
    // full; the second throws during engine.db, after one live file has already been overwritten.
    copy_throws.step = [copies = 0](sqlite3_backup* backup, int pages) mutable {
        // std::bad_alloc is thrown here as a sample of exhausted memory.
        if (++copies == 2) throw std::bad_alloc();
        return sqlite3_backup_step(backup, pages);
    };
    EXPECT_EQ(
        apply(backup_.id, copy_throws),
        "Restauration interrompue : bases occupées. Les données ont été rétablies depuis la sauvegarde de secours.");
    expect_untouched();
    EXPECT_FALSE(std::filesystem::exists(data_ / "restore-journal.json"));
}

TEST_F(Restore, AFailureOnTheSecondFileIsRolledBackFromTheSafetyBackup) {
    // The live engine database moved to WAL with a smaller page size, which SQLite cannot copy the
    // backup's pages into: the second copy fails for real.
    std::filesystem::remove(data_ / "engine.db");
    make_database(data_ / "engine.db", {"engine-1"});
    // The backup is written while the live engine.db has 8192-byte pages.
    run_sql(data_ / "engine.db", "PRAGMA page_size=8192; VACUUM;");
    auto large_pages = write_backup(data_.path());
    ASSERT_TRUE(large_pages.ok());
    // The live file then goes to 4096-byte pages in WAL mode, so copying the backup into it fails
    // on the second file. The rollback from the safety backup is expected to succeed.
    run_sql(data_ / "engine.db",
            "INSERT INTO items VALUES('engine-2'); PRAGMA page_size=4096; VACUUM; PRAGMA journal_mode=WAL;");

    EXPECT_EQ(
        apply(large_pages->id),
        "Restauration interrompue : bases occupées. Les données ont été rétablies depuis la sauvegarde de secours.");
    expect_untouched();
    // Three backups remain: the fixture's, the large-page one, and the safety backup.
    EXPECT_EQ(list_backups(data_.path()).size(), 3u);
}

TEST_F(Restore, ARollbackThatFailsTooSendsTheUserToTheSafetyBackup) {
    // Steps of the first copy: vorlane.db, then engine.db locked. Every later step is locked too.
    int copies = 0;
    RestoreSeams seams;
    // copies is captured by reference. Only the first call copies for real; every later call,
    // including the rollback's, returns SQLITE_LOCKED.
    seams.step = [&copies](sqlite3_backup* backup, int pages) {
        return ++copies <= 1 ? sqlite3_backup_step(backup, pages) : SQLITE_LOCKED;
    };
    EXPECT_EQ(apply(backup_.id, seams),
              "Restauration interrompue et retour automatique incomplet. Fermez les outils SQLite et utilisez la "
              "sauvegarde de secours conservée dans le dossier backups.");
    // The safety backup is kept so the user can recover from it.
    EXPECT_EQ(list_backups(data_.path()).size(), 2u);
    // The rollback could not write, so vorlane.db stays in the restored state.
    EXPECT_EQ(read_values(data_ / "vorlane.db"), (Values{"settings-1"}));
}

TEST_F(Restore, LeftoverWalDataReachesTheSafetyBackup) {
    // A previous run ended without its last checkpoint: committed rows are only in vorlane.db-wal.
    const auto crashed = data_.root / "crashed";
    std::filesystem::create_directories(crashed);
    {
        auto db = sqlite::Connection::open((data_ / "vorlane.db").string(), SQLITE_OPEN_READWRITE, 5000);
        ASSERT_TRUE(db.ok());
        // With automatic checkpoints off, the new row stays in vorlane.db-wal.
        ASSERT_TRUE(db->execute("PRAGMA wal_autocheckpoint=0; INSERT INTO items VALUES('only-in-wal');").ok());
        // The copies are made while the connection is still open; closing it could checkpoint the
        // row into the main file and remove the -wal file.
        std::filesystem::copy_file(data_ / "vorlane.db", crashed / "vorlane.db");
        std::filesystem::copy_file(data_ / "vorlane.db-wal", crashed / "vorlane.db-wal");
    }
    // Without -shm, the next connection rebuilds its index from the -wal file it finds.
    std::filesystem::remove(data_ / "vorlane.db-shm");
    std::filesystem::copy_file(crashed / "vorlane.db", data_ / "vorlane.db",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(crashed / "vorlane.db-wal", data_ / "vorlane.db-wal",
                               std::filesystem::copy_options::overwrite_existing);

    EXPECT_EQ(apply(backup_.id), restored);
    EXPECT_EQ(read_values(data_ / "vorlane.db"), (Values{"settings-1"}));
    const auto safety = backup_folder(data_.path(), list_backups(data_.path())[0].id);
    // The safety backup includes the row that existed only in the WAL.
    EXPECT_EQ(read_values(safety / "vorlane.db"), (Values{"settings-1", "settings-2", "only-in-wal"}));
}

TEST_F(Restore, BusyStepsArePausedTwicePerEntry) {
    // The allowance counts busy results per entry, not in a row: busy, ok, busy, ok passes, but
    // adding a third busy fails. LOCKED, BUSY_SNAPSHOT and IOERR fail at once.
    const struct {
        std::deque<int> script;
        bool copied;
    } cases[] = {
        {{SQLITE_BUSY, SQLITE_BUSY}, true},
        {{SQLITE_BUSY, SQLITE_OK, SQLITE_BUSY, SQLITE_OK}, true},
        {{SQLITE_BUSY, SQLITE_OK, SQLITE_BUSY, SQLITE_OK, SQLITE_BUSY}, false},
        {{SQLITE_BUSY, SQLITE_BUSY, SQLITE_BUSY}, false},
        {{SQLITE_LOCKED}, false},
        {{SQLITE_BUSY_SNAPSHOT}, false},
        {{SQLITE_IOERR}, false},
    };
    // Each case calls restore_database_files directly, so no safety backup or pending file is
    // involved.
    for (const auto& c : cases) {
        ScriptedSteps steps(c.script);
        const auto copied = restore_database_files(data_.path(), backup_, steps.stepper());
        EXPECT_EQ(copied.ok(), c.copied) << steps.calls();
        if (!copied) {
            EXPECT_EQ(copied.message(), "Base occupée ou inaccessible.");
        }
        // A failed first entry leaves its target as it was; every entry is written otherwise.
        const Values expected = c.copied ? Values{"settings-1"} : Values{"settings-1", "settings-2"};
        EXPECT_EQ(read_values(data_ / "vorlane.db"), expected);
        // vorlane.db is reset to its two rows for the next case.
        run_sql(data_ / "vorlane.db", "DELETE FROM items; INSERT INTO items VALUES('settings-1'),('settings-2')");
    }
    // Two busy results in each entry: every entry has its own allowance.
    int step = 0;
    // Every third call is real, so each entry sees busy, busy, then a real step.
    const auto two_busy_per_entry = [&step](sqlite3_backup* backup, int pages) {
        return ++step % 3 != 0 ? SQLITE_BUSY : sqlite3_backup_step(backup, pages);
    };
    // Restoring three entries takes 9 calls and passes, because each entry stays within its own
    // two busy results.
    EXPECT_TRUE(restore_database_files(data_.path(), backup_, two_busy_per_entry).ok());
}

TEST_F(Restore, CopiesComeOnlyFromInsideTheBackupFolder) {
    const auto folder = backup_folder(data_.path(), backup_.id);
    make_database(data_.root / "outside.sqlite", {"outside"});
    // A sibling folder whose name is the backup id plus "x" shares the backup folder's leading
    // text.
    std::filesystem::create_directories(data_ / "backups" / (backup_.id + "x"));
    make_database(data_ / "backups" / (backup_.id + "x") / "vorlane.db", {"sibling"});
    const auto target = (data_.root / "target.sqlite").string();
    // File names are resolved against the backup folder. Parent steps or absolute paths that leave
    // it are forbidden, a missing file is inaccessible, "" and "." name the folder itself, and a
    // target whose folder is missing is refused.
    const struct {
        std::string file;
        std::string target;
        std::string message;
    } cases[] = {
        {"missing.db", target, "Fichier de sauvegarde inaccessible."},
        {"../../../missing.sqlite", target, "Fichier de sauvegarde inaccessible."},
        {"../../../outside.sqlite", target, "Fichier de sauvegarde interdit."},
        {(data_.root / "outside.sqlite").string(), target, "Fichier de sauvegarde interdit."},
        {"../" + backup_.id + "x/vorlane.db", target, "Fichier de sauvegarde interdit."},
        {"", target, "Base occupée ou inaccessible."},
        {".", target, "Base occupée ou inaccessible."},
        {"engine.db", (data_.root / "no-folder" / "target.sqlite").string(), "Base cible inaccessible."},
    };
    for (const auto& c : cases) {
        const Manifest manifest{backup_.id, 0, {{c.file, c.target}}};
        // Each manifest holds one entry, so the message belongs to that entry alone.
        EXPECT_EQ(restore_database_files(data_.path(), manifest).message(), c.message) << c.file;
    }
    // Looking for a missing source file does not create it.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.db"));
    std::filesystem::remove(target);

    // A target that does not exist yet in an existing folder is created.
    EXPECT_TRUE(restore_database_files(data_.path(), {backup_.id, 0, {{"engine.db", target}}}).ok());
    EXPECT_EQ(read_values(target), Values{"engine-1"});
    // With no files, a backup that does not exist is never looked up; with one file, the missing
    // folder is reported.
    EXPECT_TRUE(restore_database_files(data_.path(), {"backup-9-9", 0, {}}).ok());
    EXPECT_EQ(restore_database_files(data_.path(), {"backup-9-9", 0, {{"engine.db", target}}}).message(),
              "Sauvegarde inaccessible.");
}

}  // namespace
}  // namespace vorlane::backups
