#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace vorlane::testing {

// Runs SQL on the database file, creating it when missing.
void run_sql(const std::filesystem::path& file, const std::string& sql);

// A database whose table `items` holds these values, in the given journal mode.
void make_database(const std::filesystem::path& file, const std::vector<std::string>& values,
                   const std::string& journal_mode = "DELETE");

// The values of table `items`, in insertion order.
std::vector<std::string> read_values(const std::filesystem::path& file);

// Lists a bot database in the engine's table of connected databases (creating `engine.db` and the table).
void connect_database(const std::filesystem::path& data_dir, const std::string& application_id,
                      const std::filesystem::path& file);

// Adds about `megabytes` MB of random rows to a table `bulk` of its own.
void add_bulk(const std::filesystem::path& file, int megabytes);

// Overwrites the type byte of the database's second page (4096-byte pages): the quick check finds it.
void damage_database(const std::filesystem::path& file);

// Has another process (`backups_journal_writer`) die in the middle of a write transaction on the
// database (table `items`, rollback-journal mode), which leaves a hot journal beside it.
void leave_hot_journal(const std::filesystem::path& database);

// Makes a named pipe at `path` (and its folder) that no one writes to.
void make_pipe(const std::filesystem::path& path);

// Lets a reader that waits on one of `pipes` go: each is opened and closed for writing.
void release_readers(const std::vector<std::filesystem::path>& pipes);

// Waits for `work`, which must end although `pipes` are named pipes that no one writes to; false when
// it has not ended within 30 seconds. A reader still waiting on a pipe is then let go, again and again
// until the work ends, so that the test fails instead of hanging.
template <class T>
bool ends_without_a_writer(std::future<T>& work, const std::vector<std::filesystem::path>& pipes) {
    if (work.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return true;
    while (work.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) release_readers(pipes);
    return false;
}

// Another process (`backups_lock_holder`) that holds an exclusive lock on a database, which keeps
// every reader out, from construction until it is destroyed.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& database);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    pid_t pid_ = 0;
};

// The data folder of a test: a fresh folder with a settings database and an engine database.
struct DataFolder {
    DataFolder();
    std::filesystem::path path() const { return root / "data"; }
    std::filesystem::path operator/(const std::string& name) const { return path() / name; }
    TempFolder root;
};

}  // namespace vorlane::testing
