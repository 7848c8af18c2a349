/*
 * Exercises the SQLite wrapper's Connection, Statement, Transaction and OnlineBackup types against
 * real database files in temporary folders. Before each fixture test, a fresh items.db with one
 * table is opened, and the count and insert helpers go through that same connection, so each test
 * sees only the rows it added. Two tests put odd kinds of file (named pipes, folders, links to a
 * device) at the database path or beside it and expect the open, or a later statement, to fail
 * rather than block. The others check that a transaction ends exactly once and that a backup
 * copies every row.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "support/sqlite.hpp"
#include "support/temp_folder.hpp"

namespace vorlane::sqlite {
namespace {

// Read-write with create, so opening a path where nothing exists makes a new database; the open
// tests rely on this to notice a file that was created all the same.
constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

class Sqlite : public ::testing::Test {
protected:
    // A fatal assertion in SetUp stops the test before its body runs, so no test body reaches db_
    // unopened.
    void SetUp() override {
        auto opened = Connection::open((folder_ / "items.db").string(), open_flags);
        ASSERT_TRUE(opened.ok()) << opened.message().value_or("");
        db_ = std::move(*opened);
        ASSERT_TRUE(db_.execute("CREATE TABLE items(name TEXT)").ok());
    }

    // An absent integer becomes -1, so a failed count shows as a mismatch rather than as a
    // plausible row count.
    std::int64_t count() {
        auto query = Statement::prepare(db_, "SELECT count(*) FROM items");
        EXPECT_TRUE(query.ok());
        EXPECT_EQ(query->step(), Step::row);
        return query->integer(0).value_or(-1);
    }

    void insert() { ASSERT_TRUE(db_.execute("INSERT INTO items VALUES('x')").ok()); }

    // Declared before db_, so members are destroyed in reverse order: the connection closes before
    // the folder is removed.
    testing::TempFolder folder_;
    Connection db_;
};

// A database, or a file that SQLite opens beside it on its own, that is no regular file: a named pipe
// would make SQLite wait for a writer for ever (it reads the journal before the database).
TEST(SqliteOpen, RefusesADatabaseWhoseFileOrSideFileIsNoRegularFile) {
    testing::TempFolder folder;
    const std::string database = (folder / "odd.db").string();
    const struct {
        const char* kind;
        void (*make)(const std::string& path);
    } kinds[] = {
        {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"a link to a device", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    for (const auto& kind : kinds) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            // Each kind is tried at the database path and at each side file SQLite may open beside
            // it, one at a time.
            const auto odd = database + suffix;
            kind.make(odd);
            EXPECT_FALSE(Connection::open(database, open_flags).ok()) << kind.kind << " at " << odd;
            std::filesystem::remove(odd);
            // remove returns false when nothing is there, so this proves the refused open left no
            // database behind; it also clears the path for the next round.
            EXPECT_FALSE(std::filesystem::remove(database)) << kind.kind << " at " << odd << ": created all the same";
        }
    }
    // A path with a NUL byte inside must be refused rather than read only up to the NUL.
    EXPECT_FALSE(Connection::open(database + std::string(1, '\0') + "x", open_flags).ok()) << "a NUL in the path";
    // With every odd file gone the same path opens, so the refusals above came from the files and
    // not from the path.
    EXPECT_TRUE(Connection::open(database, open_flags).ok());
}

// A named pipe that takes a side file's place once the database is open: SQLite opens that file only
// at a later read or write, which must then fail, neither waiting for a writer for ever nor writing
// the database's pages into the pipe.
TEST(SqliteOpen, RefusesANamedPipeThatAppearsOnceTheDatabaseIsOpen) {
    const struct {
        const char* journal_mode;
        const char* side_file;
        int flags;
    } cases[] = {
        {"DELETE", "-journal", SQLITE_OPEN_READONLY},
        {"DELETE", "-journal", SQLITE_OPEN_READWRITE},
        {"WAL", "-wal", SQLITE_OPEN_READWRITE},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.side_file) + (c.flags == SQLITE_OPEN_READONLY ? ", reading" : "");
        testing::TempFolder folder;
        const std::string database = (folder / "items.db").string();
        {
            auto made = Connection::open(database, open_flags);
            ASSERT_TRUE(made && made->execute("PRAGMA journal_mode=" + std::string(c.journal_mode) +
                                              "; CREATE TABLE items(name TEXT); INSERT INTO items VALUES('x')"))
                << name;
        }
        auto connection = Connection::open(database, c.flags);
        ASSERT_TRUE(connection.ok()) << name;
        const auto pipe = database + c.side_file;
        // The pipe appears only after the open has succeeded, so any failure must come from the
        // later statement.
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << name;
        const auto sql =
            c.flags == SQLITE_OPEN_READONLY ? "SELECT count(*) FROM items" : "INSERT INTO items VALUES('y')";
        // The statement runs on another thread so a blocked one can be timed out instead of
        // hanging the whole test.
        auto run = std::async(std::launch::async, [&] { return connection->execute(sql).ok(); });
        // After 30 seconds a non-blocking writer end is opened and closed, which lets a reader
        // waiting on the pipe go on, so run.get() can return.
        if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << name << ": waits for a writer of the pipe";
            ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));  // the writer, gone at once
        }
        EXPECT_FALSE(run.get()) << name;
    }
}

// Commit, rollback and dropping the Transaction each end it; the row count after each block shows
// which of them kept the insert.
TEST_F(Sqlite, ATransactionEndsOnceWhicheverWayItEnds) {
    {
        auto kept = Transaction::begin(db_);
        ASSERT_TRUE(kept.ok());
        insert();
        EXPECT_TRUE(kept->commit().ok());
        EXPECT_FALSE(kept->is_open());
        EXPECT_FALSE(kept->commit().ok());  // ended: fails without touching the connection
        EXPECT_FALSE(kept->rollback().ok());
    }
    EXPECT_EQ(count(), 1);

    {
        auto undone = Transaction::begin(db_, Transaction::Kind::immediate);
        ASSERT_TRUE(undone.ok());
        insert();
        EXPECT_TRUE(undone->rollback().ok());
        EXPECT_FALSE(undone->commit().ok());
    }
    EXPECT_EQ(count(), 1);

    {
        auto dropped = Transaction::begin(db_, Transaction::Kind::exclusive);
        ASSERT_TRUE(dropped.ok());
        insert();
    }
    // Leaving the block without commit or rollback undid the insert, so the count stays at 1.
    EXPECT_EQ(count(), 1);
}

TEST_F(Sqlite, AnOnlineBackupCopiesEveryPageAndEndsOnce) {
    for (int i = 0; i < 500; ++i) insert();
    auto copy = Connection::open((folder_ / "copy.db").string(), open_flags);
    ASSERT_TRUE(copy.ok());
    {
        // The first argument is the destination: rows go from db_ into copy.
        auto backup = OnlineBackup::start(*copy, db_);
        ASSERT_TRUE(backup.ok()) << backup.message().value_or("");
        // The source holds more than one page, so a one-page step leaves more to copy.
        EXPECT_EQ(backup->step(1), OnlineBackup::Progress::more);
        // The remaining pages are copied before the block closes the backup.
        EXPECT_TRUE(backup->copy_all(1).ok());
    }
    auto query = Statement::prepare(*copy, "SELECT count(*) FROM items");
    ASSERT_TRUE(query.ok());
    ASSERT_EQ(query->step(), Step::row);
    EXPECT_EQ(query->integer(0), 500);

    // A copy onto the connection itself is refused when it starts.
    EXPECT_FALSE(OnlineBackup::start(db_, db_).ok());
}

}  // namespace
}  // namespace vorlane::sqlite
