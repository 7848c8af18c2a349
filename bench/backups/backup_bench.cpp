// write_backup of a 256 MiB WAL database against a plain copy of the same file and a copy flushed to
// disk; then the longest wait of a writer of a 300 MiB rollback-journal database while it is backed up.
// Run: build/bench_backups [folder] (default: a fresh folder under /tmp, removed at the end).
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backups/write_backup.hpp"
#include "support/sqlite.hpp"

namespace {

using namespace vorlane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Each timing below is the median of this many rounds: with 5, it is the middle entry of the
// sorted times, at index 2.
constexpr int rounds = 5;
// The writer's connection waits up to this long on a locked database before a commit fails; the
// report gives its longest wait as a percentage of this value.
constexpr int writer_busy_timeout_ms = 5000;

// Fills the table with a recursive query inside one transaction; a 256 MiB request gives 268435456
// / 1400 = 191739 rows. The closing TRUNCATE checkpoint moves WAL-mode pages into the main file,
// so the plain copies of that one file cover every row.
bool generate_database(const fs::path& file, std::int64_t megabytes, const std::string& journal_mode) {
    auto db = sqlite::Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000);
    if (!db) return false;
    // Rows of about 1 KiB of random bytes with an index.
    const std::int64_t rows = megabytes * 1024 * 1024 / 1400;
    return db
        ->execute("PRAGMA journal_mode=" + journal_mode +
                  "; CREATE TABLE items(id INTEGER PRIMARY KEY, body BLOB, tag TEXT);"
                  "CREATE INDEX items_tag ON items(tag); BEGIN;"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
                  std::to_string(rows) +
                  ") INSERT INTO items(body, tag) SELECT randomblob(1000), hex(randomblob(8)) FROM n;"
                  "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);")
        .ok();
}

// Opens the copy only to fsync it; the result is false when the open or the fsync fails, and the
// close result is ignored.
bool flush_to_disk(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The median time of `run`; `clean_up` runs after each round, untimed, so that the files that one
// round wrote do not weigh on the next.
double median_seconds(const std::function<bool()>& run, const std::function<void()>& clean_up) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        // A failing round ends the measure at once with -1, skipping its clean_up.
        if (!run()) return -1;
        times.push_back(seconds_since(start));
        clean_up();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void compare_with_copies(const fs::path& folder) {
    const auto data_dir = folder / "wal";
    fs::create_directories(data_dir);
    const auto database = data_dir / "vorlane.db";
    // The `(void)` cast lets this void function return the print in one statement.
    if (!generate_database(database, 256, "WAL")) return (void)std::fprintf(stderr, "cannot generate\n");
    const auto copy = folder / "plain.db";
    // `copy_file` with default options fails when the target exists, so every round must delete
    // the copy before the next one.
    const auto remove_copy = [&] { fs::remove(copy); };
    const auto remove_backups = [&] { fs::remove_all(data_dir / "backups"); };
    const double plain = median_seconds([&] { return fs::copy_file(database, copy); }, remove_copy);
    const double flushed =
        median_seconds([&] { return fs::copy_file(database, copy) && flush_to_disk(copy); }, remove_copy);
    // `write_backup` takes the data folder, and its backups land under `backups` there, which
    // `remove_backups` clears.
    const double backup = median_seconds([&] { return backups::write_backup(data_dir).ok(); }, remove_backups);
    std::printf("WAL database: %.1f MiB\n", static_cast<double>(fs::file_size(database)) / (1024 * 1024));
    std::printf("plain file copy: %.3f s (median of %d)\n", plain, rounds);
    std::printf("plain file copy flushed to disk: %.3f s (median of %d)\n", flushed, rounds);
    std::printf("write_backup (copy, check, flush): %.3f s (median of %d)\n", backup, rounds);
    std::printf("ratio to the plain copy: %.2fx\n", backup / plain);
    // A ratio over 1 means `write_backup` is slower than the flushed copy.
    std::printf("ratio to the flushed copy: %.2fx (target: at most 3.5x)\n", backup / flushed);
    fs::remove_all(data_dir);
}

// Commits one small row after another, with a millisecond between them, and keeps the longest time
// that one commit took while `measuring` is set.
struct Writer {
    // Only commits that start and end while this is set count, so a backup's window holds no
    // commit begun before it.
    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};
    std::atomic<double> longest{0};
    std::atomic<long> commits{0};
    std::atomic<long> failures{0};

    void run(const fs::path& database) {
        // Opened without CREATE, so the database must already exist; if the open fails, the thread
        // ends and every count stays 0.
        auto db = sqlite::Connection::open(database.string(), SQLITE_OPEN_READWRITE, writer_busy_timeout_ms);
        if (!db) return;
        while (!stop) {
            const bool measured = measuring;
            const auto start = Clock::now();
            const bool committed = db->execute("INSERT INTO items(body, tag) VALUES(randomblob(100), 'w')").ok();
            const double took = seconds_since(start);
            if (measured && measuring) {
                if (took > longest) longest = took;
                // The conditional picks which counter to increment.
                ++(committed ? commits : failures);
            }
            // The sleep paces commits to about one per millisecond plus the commit's own time.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

void measure_writer_wait(const fs::path& folder) {
    const auto data_dir = folder / "rollback";
    fs::create_directories(data_dir);
    const auto database = data_dir / "vorlane.db";
    if (!generate_database(database, 300, "DELETE")) return (void)std::fprintf(stderr, "cannot generate\n");
    Writer writer;
    // The writer starts before the first round, so it also commits between backups, outside
    // `measuring`.
    std::thread writing([&] { writer.run(database); });
    std::vector<double> durations;
    double longest = 0;
    bool all_ended = true;
    for (int i = 0; i < rounds; ++i) {
        writer.longest = 0;
        writer.measuring = true;
        const auto start = Clock::now();
        const auto written = backups::write_backup(data_dir);
        durations.push_back(seconds_since(start));
        writer.measuring = false;
        all_ended = all_ended && written.ok();
        if (!written) std::printf("backup failed: %s\n", written.message().value_or("").c_str());
        longest = std::max(longest, writer.longest.load());
        fs::remove_all(data_dir / "backups");
    }
    // The writer is stopped and joined before its counters are read.
    writer.stop = true;
    writing.join();
    std::sort(durations.begin(), durations.end());
    std::printf("rollback-journal database: %.1f MiB, written to every millisecond or so\n",
                static_cast<double>(fs::file_size(database)) / (1024 * 1024));
    // Every round pushes one duration, so `rounds / 2` is the median index.
    std::printf("write_backup under constant writes: %.3f s (median of %d), %s\n", durations[rounds / 2], rounds,
                all_ended ? "every backup ended" : "SOME BACKUP FAILED");
    std::printf(
        "writer's longest wait during a backup: %.3f s (%.1f%% of its %d ms busy timeout); %ld commits, %ld failed\n",
        longest, 100 * longest * 1000 / writer_busy_timeout_ms, writer_busy_timeout_ms, writer.commits.load(),
        writer.failures.load());
}

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the trailing XXXXXX in place, which `data()` allows on a non-const string.
    std::string folder = argc > 1 ? argv[1] : "/tmp/vorlane-bench-backups.XXXXXX";
    if (argc <= 1 && mkdtemp(folder.data()) == nullptr) return 1;
    compare_with_copies(folder);
    measure_writer_wait(folder);
    // A folder given on the command line is kept.
    if (argc <= 1) fs::remove_all(folder);
    return 0;
}
