// Usage: backups_source_writer <database> <ready-file>
// Inserts rows into table `items`, two to a transaction, with a short breath between transactions,
// forever; creates <ready-file> once the first write has been committed. Busy databases are simply
// tried again. A consistent copy holds an even number of its rows.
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
        const std::string row = "('w" + std::to_string(n) + "-" + std::string(2000, 'x') + "')";
        const std::string sql = "BEGIN; INSERT INTO items VALUES" + row + "," + row + "; COMMIT";
        const bool committed = db->execute(sql).ok();
        if (!committed) (void)db->execute("ROLLBACK");
        if (committed && !announced) {
            std::ofstream(argv[2]) << "ready";
            announced = true;
        }
        usleep(200);  // lets readers of a rollback-journal database in between commits
    }
}
