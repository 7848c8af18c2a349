// Usage: backups_source_writer <database> <ready-file>
// Inserts rows into table `items` one transaction at a time with a short breath between them, forever; creates <ready-file> once the
// first write has been committed. Busy databases are simply tried again.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/sqlite.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto db = vorlane::sqlite::Connection::open(argv[1], SQLITE_OPEN_READWRITE, 100);
    if (!db || !db->execute("PRAGMA synchronous=OFF")) return 1;
    bool announced = false;
    for (long n = 0;; ++n) {
        const std::string sql = "INSERT INTO items VALUES('w" + std::to_string(n) + "-" + std::string(2000, 'x') + "')";
        if (db->execute(sql) && !announced) {
            std::ofstream(argv[2]) << "ready";
            announced = true;
        }
        usleep(200);  // lets readers of a rollback-journal database in between commits
    }
}
