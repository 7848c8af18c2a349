/*
 * Runs write_backup and the integrity check end to end against a DataFolder of test databases,
 * checking both the files produced and the French failure messages. A successful backup copies
 * vorlane.db, engine.db and each connected bot database into one backup folder with manifest.json.
 * A failed backup must leave no folder behind. Each test sets up its own source before the call:
 * hot journals, a damaged database, a full disk, or a live writer process. The full disk is a
 * tmpfs mount or a file-size limit in a forked child. The writer is the source_writer program
 * started by WriterProcess, which waits for its ready file so that backups run while commits are
 * still arriving.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "backups/backup_list.hpp"
#include "backups/integrity.hpp"
#include "backups/layout.hpp"
#include "backups/open_backup.hpp"
#include "backups/write_backup.hpp"
#include "database_files.hpp"

// Passed to posix_spawn so the writer child inherits the test's environment.
extern char** environ;

namespace vorlane::backups {
namespace {

using testing::connect_database;
using testing::DataFolder;
using testing::make_database;
using testing::read_file;
using testing::read_values;
using testing::run_sql;
using testing::write_file;

// One tick before unix_epoch_file_time; used as write_backup's clock, it yields created_at 0 and
// the id backup-0-<pid>, as the second test asserts.
FileTime before_1970() { return unix_epoch_file_time - 1; }

// The expected order is vorlane.db, engine.db, then the connected bot database renamed
// database-<connection id>.sqlite, with its real source path recorded.
TEST(WriteBackup, CopiesEveryDatabaseAndWritesTheManifestLast) {
    DataFolder data;
    make_database(data.root / "bot.sqlite", {"bot-1", "bot-2"}, "WAL");
    connect_database(data.path(), "12345678901234567", data.root / "bot.sqlite");
    // Taken before the call so created_at can be checked as not earlier than the backup's start.
    const auto before = unix_millis_now();

    const auto manifest = write_backup(data.path());

    ASSERT_TRUE(manifest.ok()) << manifest.message().value_or("");
    EXPECT_TRUE(manifest->id.starts_with("backup-"));
    EXPECT_TRUE(manifest->id.ends_with("-" + std::to_string(getpid())));
    EXPECT_GE(manifest->created_at, before);
    EXPECT_EQ(manifest->files, (std::vector<FileEntry>{
                                   {"vorlane.db", (data / "vorlane.db").string()},
                                   {"engine.db", (data / "engine.db").string()},
                                   {"database-12345678901234567.sqlite", (data.root / "bot.sqlite").string()},
                               }));
    const auto folder = backup_folder(data.path(), manifest->id);
    // The file on disk must be byte for byte what serialize_manifest gives, and open_backup must
    // parse it back to the same Manifest.
    EXPECT_EQ(read_file(folder / "manifest.json"), serialize_manifest(*manifest));
    EXPECT_EQ(open_backup(data.path(), manifest->id).value(), *manifest);
    EXPECT_EQ(read_values(folder / "vorlane.db"), (std::vector<std::string>{"settings-1"}));
    EXPECT_EQ(read_values(folder / "engine.db"), (std::vector<std::string>{"engine-1"}));
    EXPECT_EQ(read_values(folder / "database-12345678901234567.sqlite"), (std::vector<std::string>{"bot-1", "bot-2"}));
}

// The clock is pinned and the id ends in the pid, so both calls produce the same id; the second
// must fail rather than overwrite, and list_backups still shows only the first.
TEST(WriteBackup, ClockBefore1970GivesIdZeroAndASecondBackupCannotReuseIt) {
    DataFolder data;
    const auto first = write_backup(data.path(), before_1970);
    ASSERT_TRUE(first.ok()) << first.message().value_or("");
    EXPECT_EQ(first->id, "backup-0-" + std::to_string(getpid()));
    EXPECT_EQ(first->created_at, 0u);

    EXPECT_EQ(write_backup(data.path(), before_1970).message(), "Sauvegarde déjà existante ou dossier inaccessible.");
    EXPECT_EQ(list_backups(data.path()), std::vector<Manifest>{*first});
}

// Sorted so that comparisons do not depend on directory iteration order.
std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteBackup, AFolderHoldsTheManifestAndTheCopiesOnly) {
    DataFolder data;  // vorlane.db in WAL mode, engine.db with a rollback journal
    const auto manifest = write_backup(data.path());
    ASSERT_TRUE(manifest.ok()) << manifest.message().value_or("");
    const auto folder = backup_folder(data.path(), manifest->id);
    // Read again after the backup, as a restore does: still nothing beside them.
    EXPECT_EQ(read_values(folder / "vorlane.db"), std::vector<std::string>{"settings-1"});
    // No -wal, -shm or -journal file may sit beside the copies, even after a copy has been opened.
    EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"engine.db", "manifest.json", "vorlane.db"}));
}

TEST(WriteBackup, FailuresLeaveNothingBehindAndGiveTheCheckSentenceUnchanged) {
    DataFolder data;
    // The list of databases fails: not even the backups folder is made.
    connect_database(data.path(), "12345678901234567", data.root / "missing.sqlite");
    EXPECT_EQ(write_backup(data.path()).message(), "Base de sauvegarde inaccessible.");
    EXPECT_FALSE(std::filesystem::exists(data / "backups"));
    // With the broken connection gone, listing succeeds again, so the loop below tests only
    // vorlane.db as a source.
    run_sql(data / "engine.db", "DELETE FROM database_connections");

    const struct {
        std::string name;
        std::string content;  // of vorlane.db; none: the file is missing
        std::string message;
    } sources[] = {
        {"missing", "", "Base de sauvegarde inaccessible."},
        {"not a database", std::string(8192, 'x'), "Base SQLite invalide."},
    };
    // The WAL and shared-memory files are removed too, so that nothing stale is replayed over the
    // new content.
    for (const auto& source : sources) {
        std::filesystem::remove(data / "vorlane.db");
        std::filesystem::remove(data / "vorlane.db-wal");
        std::filesystem::remove(data / "vorlane.db-shm");
        if (!source.content.empty()) write_file(data / "vorlane.db", source.content);
        EXPECT_EQ(write_backup(data.path()).message(), source.message) << source.name;
        // The attempt has made the backups folder by now, yet the folder must hold no entry.
        EXPECT_TRUE(folder_entries(data / "backups").empty()) << source.name << ": the failed backup's folder is gone";
    }

    // A backups "folder" that is a file.
    std::filesystem::remove_all(data / "backups");
    // A plain file where the backups folder should be; vorlane.db is recreated valid, so making
    // the folder is the only step left to fail.
    write_file(data / "backups", "");
    std::filesystem::remove(data / "vorlane.db");
    make_database(data / "vorlane.db", {});
    EXPECT_EQ(write_backup(data.path()).message(), "Dossier de sauvegardes inaccessible.");
}

TEST(WriteBackup, ADamagedSourceIsRefused) {
    DataFolder data;
    const auto bot = data.root / "bot.sqlite";
    make_database(bot, {});
    // The bot database is filled with 200 rows of 2000 hex characters plus an index before the
    // first, successful backup.
    run_sql(bot,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200)"
            " INSERT INTO items SELECT hex(randomblob(1000)) FROM n; CREATE INDEX items_value ON items(value);");
    connect_database(data.path(), "12345678901234567", bot);
    ASSERT_TRUE(write_backup(data.path()).ok());
    testing::damage_database(data / "engine.db");
    // After engine.db is damaged, the second backup is refused, and exactly one backup remains,
    // both listed and on disk.
    EXPECT_EQ(write_backup(data.path()).message(), "Intégrité SQLite incorrecte.");
    EXPECT_EQ(list_backups(data.path()).size(), 1u);
    EXPECT_EQ(folder_entries(data / "backups").size(), 1u);
}

// A writer killed in the middle of a transaction leaves a hot journal beside a database in
// rollback-journal mode: the backup rolls it back and saves the database as it was before.
TEST(WriteBackup, ADatabaseWithAHotJournalIsSavedRolledBack) {
    const struct {
        std::string file;  // the copy's name; the live database is the data folder's, or the bot's
    } cases[] = {{"vorlane.db"}, {"engine.db"}, {"database-12345678901234567.sqlite"}};
    for (const auto& c : cases) {
        DataFolder data;
        std::filesystem::remove(data / "vorlane.db");
        std::filesystem::remove(data / "vorlane.db-wal");
        std::filesystem::remove(data / "vorlane.db-shm");
        make_database(data / "vorlane.db", {"settings-1"});
        make_database(data.root / "bot.sqlite", {"bot-1", "bot-2"});
        connect_database(data.path(), "12345678901234567", data.root / "bot.sqlite");
        // A bot copy is named by connection id, so its live file is bot.sqlite under root; the
        // other two live in the data folder.
        const auto live = c.file.starts_with("database-") ? data.root / "bot.sqlite" : data / c.file;
        const auto before = read_values(live);
        testing::leave_hot_journal(live);

        const auto manifest = write_backup(data.path());
        ASSERT_TRUE(manifest.ok()) << c.file << ": " << manifest.message().value_or("");
        EXPECT_EQ(read_values(backup_folder(data.path(), manifest->id) / c.file), before) << c.file;
        // The rollback lands on the live file as well as the copy, and the journal is deleted
        // afterwards.
        EXPECT_EQ(read_values(live), before) << c.file;
        EXPECT_FALSE(std::filesystem::exists(live.string() + "-journal")) << c.file;
    }
}

// The check writes to nothing but a database of SQLite's with a journal of SQLite's beside it.
TEST(WriteBackup, TheCheckLeavesWhatItCannotReadUntouched) {
    DataFolder data;
    const auto real = data.root / "real.sqlite";
    make_database(real, {"a"});
    testing::leave_hot_journal(real);
    const auto hot_journal = read_file(real.string() + "-journal");
    const auto damaged = data.root / "damaged.sqlite";
    make_database(damaged, {"a"});
    testing::add_bulk(damaged, 1);
    testing::damage_database(damaged);
    const struct {
        std::string name;
        std::string database;  // none: the damaged database
        std::string journal;   // none: no journal
    } cases[] = {
        {"not a database, beside a hot journal", std::string(8192, 'x'), hot_journal},
        {"a database beside a journal that is not SQLite's", read_file(damaged), std::string(512, 'j')},
        {"a damaged database", "", ""},
    };
    for (const auto& c : cases) {
        const auto file = data.root / "examined.sqlite";
        const auto journal = file.string() + "-journal";
        write_file(file, c.database.empty() ? read_file(damaged) : c.database);
        std::filesystem::remove(journal);
        if (!c.journal.empty()) write_file(journal, c.journal);
        const auto bytes = read_file(file);

        EXPECT_FALSE(check_database_integrity(file.string()).ok()) << c.name;
        EXPECT_EQ(read_file(file), bytes) << c.name;
        EXPECT_EQ(std::filesystem::exists(journal), !c.journal.empty()) << c.name;
        if (!c.journal.empty()) {
            EXPECT_EQ(read_file(journal), c.journal) << c.name;
        }
    }
}

// A folder that is a file system of its own, a few MB big, for as long as it lives. Nothing where
// mounting is not allowed.
class SmallDisk {
public:
    // mount needs privilege; on refusal this returns null and the caller falls back to a file-size
    // limit. size is a tmpfs option such as "4m".
    static std::unique_ptr<SmallDisk> mount(const std::filesystem::path& folder, const std::string& size) {
        std::filesystem::create_directories(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return nullptr;
        return std::unique_ptr<SmallDisk>(new SmallDisk(folder));
    }
    // MNT_DETACH unmounts lazily, so teardown works even if something under the folder is still
    // open.
    ~SmallDisk() { ::umount2(folder_.c_str(), MNT_DETACH); }

private:
    explicit SmallDisk(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path folder_;
};

// Runs `work` in a child process whose files cannot grow past `bytes`, and gives back its text.
std::string with_file_size_limit(rlim_t bytes, const std::function<std::string()>& work) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        // The soft and hard limits are both set to bytes.
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail instead of ending the process
        const auto text = work();
        (void)!::write(pipe_ends[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[512];
    // Reads until EOF, which comes once the child has written its text and exited, closing its
    // end; a read error also ends the loop.
    for (ssize_t count; (count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, count);
    ::close(pipe_ends[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

TEST(WriteBackup, AFullDiskIsLeftAsItWas) {
    DataFolder data;
    testing::add_bulk(data / "vorlane.db", 8);
    // A 4 MB file system for the backups; where mounting is refused, files limited to 4 MB instead.
    const auto disk = SmallDisk::mount(data / "backups", "4m");
    const auto attempt = [&data] { return write_backup(data.path()).message().value_or("(written)"); };
    // 4 << 20 is 4194304 bytes, 4 MiB; "(written)" marks success and can never equal the expected
    // message.
    const auto message = disk ? attempt() : with_file_size_limit(4 << 20, attempt);
    ::testing::Test::RecordProperty("full_disk", disk ? "tmpfs size=4m" : "RLIMIT_FSIZE 4 MiB");

    EXPECT_EQ(message, "Échec de sauvegarde : base occupée ou disque plein.");
    EXPECT_TRUE(folder_entries(data / "backups").empty());
    // The space is free again: a smaller database fits.
    run_sql(data / "vorlane.db", "DROP TABLE bulk; VACUUM;");
    EXPECT_TRUE(write_backup(data.path()).ok());
}

// Another process that writes the database until it is stopped.
class WriterProcess {
public:
    WriterProcess(const std::filesystem::path& database, const std::filesystem::path& ready) {
        // SOURCE_WRITER is the path of the writer program, supplied at build time.
        const std::string program = SOURCE_WRITER, db = database.string(), flag = ready.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(db.c_str()),
                        const_cast<char*>(flag.c_str()), nullptr};
        // The loop below waits until the writer has committed at least once, so every backup in
        // the test overlaps live writes.
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ), 0);
        while (!std::filesystem::exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~WriterProcess() {
        // SIGKILL may stop the writer mid-transaction; waitpid reaps it so no zombie outlives the
        // test.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = 0;
};

TEST(WriteBackup, EndsWhileAnotherProcessKeepsWritingTheSource) {
    // Both WAL and rollback-journal sources must give consistent copies while being written.
    for (const std::string journal_mode : {"WAL", "DELETE"}) {
        DataFolder data;
        const auto bot = data.root / "bot.sqlite";
        make_database(bot, {});
        // Seeds 1000 rows whose values are hex text, so none of them begins with 'w'.
        run_sql(bot, "PRAGMA journal_mode=" + journal_mode +
                         "; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000)"
                         " INSERT INTO items SELECT hex(randomblob(1000)) FROM n;");
        connect_database(data.path(), "12345678901234567", bot);
        WriterProcess writer(bot, data.root / "ready");

        for (int round = 0; round < 3; ++round) {
            const auto manifest = write_backup(data.path());
            ASSERT_TRUE(manifest.ok()) << journal_mode << ": " << manifest.message().value_or("");
            const auto copy = backup_folder(data.path(), manifest->id) / "database-12345678901234567.sqlite";
            EXPECT_TRUE(check_database_integrity(copy.string()).ok());
            // One snapshot: the writer's transactions are in the copy whole or not at all.
            const auto values = read_values(copy);
            // The 1000 seeded rows plus the writer's first committed pair, which existed before
            // the first backup, give at least 1002.
            EXPECT_GE(values.size(), 1002u);
            // Writer rows start with 'w' and arrive two per transaction, so an odd count would
            // mean the copy held half a transaction.
            EXPECT_EQ(std::count_if(values.begin(), values.end(), [](const std::string& v) { return v[0] == 'w'; }) % 2,
                      0);
        }
    }
}

}  // namespace
}  // namespace vorlane::backups
