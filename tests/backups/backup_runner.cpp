// Usage: backups_runner backup|restore|claim <data folder, or backup folder for claim>
// Writes one backup of the data folder, or applies its pending restore as a start does: the process
// that the crash tests kill part-way. Prints a backup's outcome. `claim` makes a backup folder as the
// writer does and ends at once, as a writer killed right then would.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backups/pending_restore.hpp"
#include "backups/unfinished_backups.hpp"
#include "backups/write_backup.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (std::strcmp(argv[1], "restore") == 0) {
        vorlane::backups::apply_pending_restore(argv[2]);
        return 0;
    }
    if (std::strcmp(argv[1], "claim") == 0) {
        const auto claim = vorlane::backups::BackupFolderClaim::create(argv[2]);
        std::_Exit(claim ? 0 : 1);
    }
    const auto written = vorlane::backups::write_backup(argv[2]);
    std::puts(written ? written->id.c_str() : written.message().value_or("").c_str());
    return written ? 0 : 1;
}
