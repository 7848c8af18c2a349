// A verified backup (source check, copy through SQLite's online backup, check of the copy) of a
// 256 MiB database, against a plain copy of the same file, in one run; prints both times and their
// ratio. Run: build/bench_backups [folder] (default: a fresh folder under /tmp, removed at the end).
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backups/write_backup.hpp"
#include "support/sqlite.hpp"

namespace {

using namespace vorlane;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t database_bytes = 256LL * 1024 * 1024;
constexpr int rounds = 3;

bool generate_database(const std::filesystem::path& file) {
    auto db = sqlite::Connection::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000);
    if (!db) return false;
    // Rows of about 1 KiB of random bytes with an index, in WAL mode like the program's databases.
    const std::int64_t rows = database_bytes / 1400;
    return db->execute("PRAGMA journal_mode=WAL; CREATE TABLE items(id INTEGER PRIMARY KEY, body BLOB, tag TEXT);"
                       "CREATE INDEX items_tag ON items(tag); BEGIN;"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(rows) +
                       ") INSERT INTO items(body, tag) SELECT randomblob(1000), hex(randomblob(8)) FROM n;"
                       "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);")
        .ok();
}

bool flush_to_disk(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

double median_seconds(const std::function<bool()>& run) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!run()) return -1;
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "/tmp/vorlane-bench-backups.XXXXXX";
    if (argc <= 1 && mkdtemp(folder.data()) == nullptr) return 1;
    const std::filesystem::path data_dir = std::filesystem::path(folder) / "data";
    std::filesystem::create_directories(data_dir);
    const auto database = data_dir / "vorlane.db";
    if (!generate_database(database)) {
        std::fprintf(stderr, "cannot generate the database\n");
        return 1;
    }
    const auto size = std::filesystem::file_size(database);

    int copies = 0;
    const double plain = median_seconds([&] {
        const auto copy = std::filesystem::path(folder) / ("plain-" + std::to_string(copies++) + ".db");
        return std::filesystem::copy_file(database, copy);
    });
    const double durable = median_seconds([&] {
        const auto copy = std::filesystem::path(folder) / ("plain-" + std::to_string(copies++) + ".db");
        return std::filesystem::copy_file(database, copy) && flush_to_disk(copy);
    });
    const double backup = median_seconds([&] { return backups::write_backup(data_dir).ok(); });

    std::printf("database: %.1f MiB\n", static_cast<double>(size) / (1024 * 1024));
    std::printf("plain file copy: %.3f s (median of %d)\n", plain, rounds);
    std::printf("plain file copy flushed to disk: %.3f s (median of %d)\n", durable, rounds);
    std::printf("write_backup (check, copy, check): %.3f s (median of %d)\n", backup, rounds);
    std::printf("ratio to the plain copy: %.2fx (target: at most 3x)\n", backup / plain);
    std::printf("ratio to the flushed copy: %.2fx\n", backup / durable);
    if (argc <= 1) std::filesystem::remove_all(folder);
    return plain > 0 && durable > 0 && backup > 0 ? 0 : 1;
}
