// Usage: backups_journal_writer <database> <ready-file>
// Begins one write transaction on a database of table `items` in rollback-journal mode: it rewrites
// every row and adds many more, with a page cache so small that changed pages reach the database file
// before any commit. Then creates <ready-file> and waits to be killed. Killed, it leaves a hot journal:
// the database file holds half a transaction, which only the journal can undo.
#include <unistd.h>

#include <fstream>

#include "support/sqlite.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto db = vorlane::sqlite::Connection::open(argv[1], SQLITE_OPEN_READWRITE, 5000);
    if (!db || !db->execute("PRAGMA journal_mode=DELETE; PRAGMA cache_size=10; BEGIN IMMEDIATE;"
                            "UPDATE items SET value='half-written';"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<500)"
                            " INSERT INTO items SELECT hex(randomblob(2000)) FROM n;")) {
        return 1;
    }
    std::ofstream(argv[2]) << "ready";
    for (;;) ::pause();
}
