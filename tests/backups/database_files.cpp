/*
 * Builds and inspects SQLite database files for the backup tests, and drives helper processes into
 * states that are hard to reach from one process: a lock held by another process, a hot rollback
 * journal, and named pipes with no writer. Most helpers build SQL text and pass it to run_sql,
 * which opens or creates the file and records a test failure on any error. HeldLock spawns
 * LOCK_HOLDER and returns only once that process has reported its lock; its destructor kills and
 * reaps it. DataFolder lays out a fresh data folder holding the settings and engine databases.
 */
#include "database_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/sqlite.hpp"

// posix_spawn is given the test's own environment, so the helper processes see the same variables
// as the test.
extern char** environ;

namespace vorlane::testing {

HeldLock::HeldLock(const std::filesystem::path& database) {
    int output[2];
    // O_CLOEXEC keeps both pipe ends from leaking into the spawned program under their own
    // numbers; it sees the pipe only as its standard output.
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The descriptor that dup2 makes does not carry O_CLOEXEC, so the write end survives the exec
    // as the holder's stdout while the original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // Far more opens than any test makes: the lock stays until the holder is killed.
    const std::string program = LOCK_HOLDER, path = database.string(), opens = "1000000";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                    const_cast<char*>(opens.c_str()), nullptr};
    // pid_ is the process that the destructor later kills and waits for.
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string said;
    char byte = 0;
    while (said.find("locked") == std::string::npos && ::read(output[0], &byte, 1) == 1) said += byte;
    ::close(output[0]);
    EXPECT_EQ(said, "locked") << "the lock holder did not take its lock";
}

HeldLock::~HeldLock() {
    // kill with 0 or a negative pid would signal a whole process group or every process it may
    // reach, so only a positive child id is killed.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

void leave_hot_journal(const std::filesystem::path& database) {
    // The writer creates this file once its transaction has put changed pages into the database
    // file.
    const auto ready = database.string() + ".ready";
    const std::string program = JOURNAL_WRITER, path = database.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                    const_cast<char*>(ready.c_str()), nullptr};
    pid_t pid = 0;
    // No file actions are passed, so the writer shares the test's standard streams.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    // Polls every 5 ms. The loop has no time limit of its own: it ends only when the file appears
    // or the writer exits.
    while (!std::filesystem::exists(ready)) {
        // With WNOHANG, waitpid returns 0 while the writer still runs. FAIL also returns from this
        // helper, so the writer is not killed on that path.
        if (::waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the journal writer ended by itself";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Under SIGKILL the writer could neither roll back nor delete its journal. The ready file is
    // removed so it does not stay in the folder beside the database.
    std::filesystem::remove(ready);
    // "<database>-journal" is the name SQLite gives a rollback journal.
    ASSERT_TRUE(std::filesystem::exists(database.string() + "-journal")) << "no journal left";
}

void make_pipe(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    // mkfifo fails when something already exists at the path, which fails the test. Mode 0600
    // gives access to the owner only.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

void release_readers(const std::vector<std::filesystem::path>& pipes) {
    for (const auto& pipe : pipes) {
        // A nonblocking open for writing fails at once when no reader has the FIFO open, so this
        // never blocks. When a reader is waiting in its open, this open completes it, and the
        // close that follows gives that reader end of file.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
}

void run_sql(const std::filesystem::path& file, const std::string& sql) {
    // READWRITE together with CREATE makes the file when it is missing. The parent folder must
    // already exist.
    auto db = sqlite::Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000);
    // A failed ASSERT leaves only run_sql; the calling test carries on unless it checks for fatal
    // failures itself.
    ASSERT_TRUE(db.ok()) << db.message().value_or("");
    auto done = db->execute(sql);
    ASSERT_TRUE(done.ok()) << file << ": " << done.message().value_or("");
}

void make_database(const std::filesystem::path& file, const std::vector<std::string>& values,
                   const std::string& journal_mode) {
    // The journal mode is set before the table is created. For "WAL" the file is switched to
    // write-ahead logging from its first write.
    std::string sql = "PRAGMA journal_mode=" + journal_mode + "; CREATE TABLE items(value TEXT);";
    for (const auto& value : values) sql += "INSERT INTO items VALUES('" + value + "');";
    run_sql(file, sql);
}

std::vector<std::string> read_values(const std::filesystem::path& file) {
    std::vector<std::string> values;
    auto db = sqlite::Connection::open(file.string(), SQLITE_OPEN_READONLY, 5000);
    EXPECT_TRUE(db.ok()) << db.message().value_or("");
    // On a failed open, a nonfatal failure is recorded and an empty list is returned, so the
    // caller's comparison fails as well.
    if (!db) return values;
    auto rows = sqlite::Statement::prepare(*db, "SELECT value FROM items ORDER BY rowid");
    EXPECT_TRUE(rows.ok()) << file << ": " << rows.message().value_or("");
    if (!rows) return values;
    while (rows->step() == sqlite::Step::row) values.push_back(rows->text(0).value_or("?"));
    return values;
}

void connect_database(const std::filesystem::path& data_dir, const std::string& application_id,
                      const std::filesystem::path& file) {
    // CREATE TABLE IF NOT EXISTS lets calls add rows one by one. The PRIMARY KEY makes a second
    // call with the same application id fail its INSERT, and with it the test.
    run_sql(data_dir / "engine.db",
            "CREATE TABLE IF NOT EXISTS database_connections(application_id TEXT PRIMARY KEY, file_path TEXT NOT NULL);"
            "INSERT INTO database_connections VALUES('" +
                application_id + "','" + file.string() + "');");
}

void add_bulk(const std::filesystem::path& file, int megabytes) {
    // The recursive query counts 1 up to megabytes × 1000, and each row stores 1000 random bytes:
    // 5 gives 5000 rows, about 5,000,000 bytes. synchronous=OFF skips the syncs to disk while they
    // are written.
    run_sql(file,
            "PRAGMA synchronous=OFF; CREATE TABLE bulk(body BLOB);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
                std::to_string(megabytes * 1000) + ") INSERT INTO bulk SELECT randomblob(1000) FROM n;");
}

void damage_database(const std::filesystem::path& file) {
    // in|out edits the file in place; out alone would truncate it to nothing.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(4096);
    out.put('\x07');
}

// The folder is created first because run_sql does not create folders.
DataFolder::DataFolder() {
    std::filesystem::create_directories(path());
    // vorlane.db is in WAL mode, with items holding "settings-1" and an empty settings table
    // beside it.
    make_database(path() / "vorlane.db", {"settings-1"}, "WAL");
    run_sql(path() / "vorlane.db", "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);");
    // engine.db keeps the default DELETE journal mode and holds "engine-1". It has no
    // database_connections table until connect_database adds one.
    make_database(path() / "engine.db", {"engine-1"});
}

}  // namespace vorlane::testing
