/*
 * Exercises list_backups and prune_backups on a data folder inside a temporary root. Listing
 * returns only backup- folders whose manifest names that same folder, newest createdAt first.
 * Pruning keeps that many of the listed backups and deletes the rest, leaving other entries in
 * place and following no links out.
 */
#include <gtest/gtest.h>

#include "backups/backup_list.hpp"
#include "backups/layout.hpp"
#include "backups/manifest.hpp"
#include "support/temp_folder.hpp"

namespace vorlane::backups {
namespace {

using testing::TempFolder;
using testing::write_file;

class BackupList : public ::testing::Test {
protected:
    std::filesystem::path data() const { return root_ / "data"; }
    // A listed backup here has both a database copy and a manifest whose id matches its folder.
    void add_backup(const std::string& id, std::uint64_t created_at) {
        write_file(backup_folder(data(), id) / "vorlane.db", "copy");
        write_file(backup_folder(data(), id) / "manifest.json", serialize_manifest({id, created_at, {}}));
    }
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        for (const auto& manifest : list_backups(data())) ids.push_back(manifest.id);
        return ids;
    }
    TempFolder root_;
};

TEST_F(BackupList, NewestFirstAndOnlyValidBackups) {
    EXPECT_TRUE(list_backups(data()).empty());
    // Pruning before any backups folder exists must be harmless.
    prune_backups(data(), 0);
    add_backup("backup-1-1", 5);
    add_backup("backup-2-2", 9);
    add_backup("backup-3-3", 5);
    add_backup("backup-4-4", 7);
    // Never backups, whatever the retention.
    write_file(backups_folder(data()) / "backup-5-5", "a file");
    std::filesystem::create_directories(backup_folder(data(), "backup-6-6"));
    write_file(backup_folder(data(), "backup-7-7") / "manifest.json", "{}");
    write_file(backup_folder(data(), "backup-8-8") / "manifest.json", serialize_manifest({"backup-1-1", 1, {}}));
    write_file(backup_folder(data(), "Backup-9-9") / "manifest.json", serialize_manifest({"Backup-9-9", 1, {}}));

    // Times 9, 7, 5 and 5 put backup-2-2 and backup-4-4 first, then the two at 5.
    const auto ids = listed_ids();
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[0], "backup-2-2");
    EXPECT_EQ(ids[1], "backup-4-4");
    // Equal times keep the order in which the folder listing gave them.
    std::vector<std::string> equal(ids.begin() + 2, ids.end());
    std::vector<std::string> listing_order;
    for (const auto& entry : std::filesystem::directory_iterator(backups_folder(data()))) {
        const auto name = entry.path().filename().string();
        if (name == "backup-1-1" || name == "backup-3-3") listing_order.push_back(name);
    }
    EXPECT_EQ(equal, listing_order);

    prune_backups(data(), 4);
    EXPECT_EQ(listed_ids().size(), 4u);
    // Retention 1 keeps backup-2-2 alone; the five entries that were never listed survive.
    prune_backups(data(), 1);
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"backup-2-2"});
    for (const char* kept : {"backup-5-5", "backup-6-6", "backup-7-7", "backup-8-8", "Backup-9-9"}) {
        EXPECT_TRUE(std::filesystem::exists(backups_folder(data()) / kept)) << kept;
    }
    // Retention 0 removes every listed backup.
    prune_backups(data(), 0);
    EXPECT_TRUE(listed_ids().empty());
}

// Deleting backup-1-1 removes its links themselves, not what they point to. A backup-0-0 link to
// an outside folder is neither listed nor removed, although its time of 0 would make it the
// oldest.
TEST_F(BackupList, PruningNeverFollowsLinksOut) {
    write_file(root_ / "outside" / "keep.txt", "keep");
    add_backup("backup-1-1", 1);
    add_backup("backup-2-2", 2);
    std::filesystem::create_directory_symlink(root_ / "outside", backup_folder(data(), "backup-1-1") / "link");
    std::filesystem::create_symlink(root_ / "outside" / "keep.txt", backup_folder(data(), "backup-1-1") / "file-link");
    // A backup folder that is itself a link out of the backups folder is no backup.
    write_file(root_ / "elsewhere" / "manifest.json", serialize_manifest({"backup-0-0", 0, {}}));
    std::filesystem::create_directory_symlink(root_ / "elsewhere", backup_folder(data(), "backup-0-0"));

    prune_backups(data(), 1);

    EXPECT_EQ(listed_ids(), std::vector<std::string>{"backup-2-2"});
    EXPECT_FALSE(std::filesystem::exists(backup_folder(data(), "backup-1-1")));
    EXPECT_EQ(testing::read_file(root_ / "outside" / "keep.txt"), "keep");
    EXPECT_TRUE(std::filesystem::exists(root_ / "elsewhere" / "manifest.json"));
    EXPECT_TRUE(std::filesystem::is_symlink(backup_folder(data(), "backup-0-0")));
}

}  // namespace
}  // namespace vorlane::backups
