/*
 * Tests backup ids, the manifest text, opening a backup by id, and the layout helpers.
 * make_backup_id joins clock nanoseconds since the Unix epoch and a process number after
 * "backup-", and is_valid_backup_id bounds the length and the characters. serialize_manifest is
 * checked byte for byte and round-tripped through parse_manifest, which is shown refusing many
 * near-JSON inputs. The OpenBackup fixture builds backup folders, broken folders and links under a
 * temporary data folder, and compares the refusal message open_backup gives for each.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backups/backup_id.hpp"
#include "backups/layout.hpp"
#include "backups/manifest.hpp"
#include "backups/open_backup.hpp"
#include "support/temp_folder.hpp"

namespace vorlane::backups {
namespace {

using testing::TempFolder;
using testing::write_file;

TEST(BackupId, AcceptanceRule) {
    // In every accepted case only ASCII digits and dashes follow the lowercase prefix. Whitespace
    // at either end, dots, slashes, backslashes, letters and a multi-byte UTF-8 character are all
    // refused.
    const struct {
        std::string id;
        bool accepted;
    } cases[] = {
        {"backup-", false},                         // 7 bytes
        {"backup--", true},                         // 8 bytes
        {"backup-" + std::string(72, '1'), true},   // 79 bytes
        {"backup-" + std::string(73, '1'), false},  // 80 bytes
        {"backup-1700000000000000000-42", true},
        {"Backup-1-2", false},
        {"backup-1a-2", false},
        {"backup-1 2", false},
        {" backup-1-2", false},
        {"backup-1-2 ", false},
        {"backup-1.2", false},
        {"backup-../x", false},
        {"backup-1/..", false},
        {"backup-1\\2", false},
        {"backup-\xC2\xB9", false},
    };
    // The id is printed with each failure, so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(is_valid_backup_id(c.id), c.accepted) << c.id;
}

// One FileTime tick is 100 ns: one tick past the epoch gives "backup-100-7". A clock before the
// epoch gives 0 rather than a negative number.
TEST(BackupId, FormedFromTheClockAndTheProcess) {
    EXPECT_EQ(make_backup_id(unix_epoch_file_time - 1, 7), "backup-0-7");
    EXPECT_EQ(make_backup_id(unix_epoch_file_time, 7), "backup-0-7");
    // 10,000,000 ticks is one second, which gives 1000000000 ns.
    EXPECT_EQ(make_backup_id(unix_epoch_file_time + 1, 7), "backup-100-7");
    EXPECT_EQ(make_backup_id(unix_epoch_file_time + 10'000'000, 4294967295), "backup-1000000000-4294967295");
    // 2023-11-14 22:13:20.123456700 UTC
    const FileTime t = unix_epoch_file_time + 1'700'000'000LL * 10'000'000 + 1'234'567;
    // 1,234,567 ticks are 123,456,700 ns, which are appended to the seconds as nanoseconds.
    EXPECT_EQ(make_backup_id(t, 42), "backup-1700000000123456700-42");
    EXPECT_EQ(unix_millis(t), 1'700'000'000'123u);
    // unix_millis drops everything below one millisecond, and it also gives 0 before the epoch.
    EXPECT_EQ(unix_millis(unix_epoch_file_time - 5), 0u);
    // The largest clock reading still gives an accepted id.
    EXPECT_TRUE(is_valid_backup_id(make_backup_id(INT64_MAX, UINT32_MAX)));
    // (INT64_MAX − unix_epoch_file_time) × 100 needs more than 64 bits, and the expected text
    // keeps all 21 digits. With 4294967295 as the process number, the id is 39 bytes, well under
    // the 79-byte limit.
    EXPECT_EQ(make_backup_id(INT64_MAX, 1), "backup-910692730085477580700-1");
}

TEST(Manifest, WrittenByteExact) {
    const Manifest manifest{
        "backup-1-2",
        1234,
        {{"vorlane.db", "/data/vorlane.db"},
         {"database-12345678901234567.sqlite", "/a \"b\"\\c/\b\t\n\f\r\x01\x1f\x7f/é/\xF0\x9F\x98\x80"}}};
    EXPECT_EQ(serialize_manifest(manifest),
              R"({"id":"backup-1-2","createdAt":1234,"files":[{"file":"vorlane.db","target":"/data/vorlane.db"},)"
              R"({"file":"database-12345678901234567.sqlite","target":"/a \"b\"\\c/\b\t\n\f\r\u0001\u001f)"
              "\x7f/é/\xF0\x9F\x98\x80\"}]}");
    EXPECT_EQ(parse_manifest(serialize_manifest(manifest)), manifest);
    // An empty file list is written as [].
    EXPECT_EQ(serialize_manifest({"backup-0-1", 0, {}}), R"({"id":"backup-0-1","createdAt":0,"files":[]})");
}

TEST(Manifest, ReadStrictly) {
    const Manifest expected{"backup-1-2", 5, {{"f", "t"}}};
    const std::string accepted[] = {
        R"({"id":"backup-1-2","createdAt":5,"files":[{"file":"f","target":"t"}]})",
        " \t\r\n{\"files\":[{\"target\":\"t\",\"file\":\"f\"}],\"createdAt\":5,\"id\":\"backup-1-2\"}\n \t",
        R"(["backup-1-2",5,[["f","t"]]])",
        R"({"id":"backup-\u0031-2","createdAt":5,"files":[{"file":"f","target":"t"}]})",
    };
    for (const auto& text : accepted) EXPECT_EQ(parse_manifest(text), expected) << text;
    // createdAt reaches the full unsigned 64-bit range. The parser does not apply the id rule, so
    // "x" passes here.
    EXPECT_EQ(parse_manifest(R"({"id":"x","createdAt":18446744073709551615,"files":[]})")->created_at,
              18446744073709551615u);

    // Refused forms include a byte-order mark, trailing text, extra, duplicate or missing keys,
    // negative, fractional or exponent numbers, quoted numbers, 2^64, wrong types or arities, raw
    // control bytes, unknown escapes, a lone surrogate, truncated UTF-8, a vertical tab outside
    // the text, and empty input.
    const std::string refused[] = {
        "\xEF\xBB\xBF{\"id\":\"x\",\"createdAt\":5,\"files\":[]}",
        R"({"id":"x","createdAt":5,"files":[]} x)",
        R"({"id":"x","createdAt":5,"files":[]}{})",
        R"({"id":"x","createdAt":5,"files":[],"extra":1})",
        R"({"id":"x","id":"x","createdAt":5,"files":[]})",
        R"({"id":"x","files":[]})",
        R"({"id":"x","createdAt":-5,"files":[]})",
        R"({"id":"x","createdAt":-0,"files":[]})",
        R"({"id":"x","createdAt":5.0,"files":[]})",
        R"({"id":"x","createdAt":5e0,"files":[]})",
        R"({"id":"x","createdAt":"5","files":[]})",
        R"({"id":"x","createdAt":18446744073709551616,"files":[]})",
        R"({"id":null,"createdAt":5,"files":[]})",
        R"({"id":"x","createdAt":5,"files":{}})",
        R"({"id":"x","createdAt":5,"files":[{"file":"f"}]})",
        R"({"id":"x","createdAt":5,"files":[{"file":"f","target":"t","x":1}]})",
        R"({"id":"x","createdAt":5,"files":[{"file":"f","file":"f","target":"t"}]})",
        R"({"id":"x","createdAt":5,"files":[{"file":1,"target":"t"}]})",
        R"({"id":"x","createdAt":5,"files":[["f"]]})",
        R"({"id":"x","createdAt":5,"files":[["f","t","u"]]})",
        R"(["x",5])",
        R"(["x",5,[],1])",
        "{\"id\":\"a\x01\",\"createdAt\":5,\"files\":[]}",
        R"({"id":"\q","createdAt":5,"files":[]})",
        R"({"id":"\ud800","createdAt":5,"files":[]})",
        "{\"id\":\"\xC3\",\"createdAt\":5,\"files\":[]}",
        "\v{\"id\":\"x\",\"createdAt\":5,\"files\":[]}",
        "",
    };
    // A refused text gives a result that converts to false.
    for (const auto& text : refused) EXPECT_FALSE(parse_manifest(text)) << text;
}

class OpenBackup : public ::testing::Test {
protected:
    std::filesystem::path data() const { return root_ / "data"; }
    // backup_folder places the folder under the data folder. write_file is expected to create the
    // missing folders, since these backups appear on a fresh root.
    void write_backup_folder(const std::string& folder, const std::string& manifest) {
        write_file(backup_folder(data(), folder) / "manifest.json", manifest);
    }
    // An opened backup yields "(opened)", which matches none of the refusal messages.
    std::string refusal(const std::string& id) {
        auto opened = open_backup(data(), id);
        return opened.message().value_or("(opened)");
    }
    TempFolder root_;
};

TEST_F(OpenBackup, ChecksIdFolderContainmentManifestAndIdentity) {
    // No folder exists yet, so even a well-formed id is not found.
    EXPECT_EQ(refusal("backup--"), "Sauvegarde introuvable.");  // no backups folder yet
    write_backup_folder("backup-1-1", R"({"id":"backup-1-1","createdAt":9,"files":[]})");
    // The folder name and the id inside the manifest differ, so the backup is refused for its
    // identity.
    write_backup_folder("backup-2-2", R"({"id":"backup-1-1","createdAt":9,"files":[]})");
    write_backup_folder("backup-3-3", "{");
    // A folder without a manifest, a plain file in place of the folder, and a manifest.json that
    // is itself a folder all give "Manifeste inaccessible.".
    std::filesystem::create_directories(backup_folder(data(), "backup-4-4"));
    write_file(backup_folder(data(), "backup-5-5"), "a plain file");
    // Links: out of the backups folder, into a sibling whose name only begins like it, and to another
    // backup inside.
    write_file(root_ / "outside" / "manifest.json", R"({"id":"backup-6-6","createdAt":9,"files":[]})");
    // A link that leads out of the backups folder is forbidden even though its manifest names the
    // right id.
    std::filesystem::create_directory_symlink(root_ / "outside", backup_folder(data(), "backup-6-6"));
    write_file(data() / "backups-old" / "x" / "manifest.json", R"({"id":"backup-7-7","createdAt":9,"files":[]})");
    // backups-old shares its leading text with the backups folder, yet the link is still
    // forbidden, so containment does not rest on a text prefix.
    std::filesystem::create_directory_symlink(data() / "backups-old" / "x", backup_folder(data(), "backup-7-7"));
    // This relative link stays inside the backups folder, but it reaches a manifest whose id is
    // backup-1-1, so the identity check refuses it.
    std::filesystem::create_directory_symlink("backup-1-1", backup_folder(data(), "backup-8-8"));
    // manifest.json is made as a folder here, not as a file.
    std::filesystem::create_directories(backup_folder(data(), "backup-10-10") / "manifest.json");

    EXPECT_EQ(open_backup(data(), "backup-1-1").value(), (Manifest{"backup-1-1", 9, {}}));
    // A trailing slash makes the id itself invalid before any folder is looked at.
    EXPECT_EQ(refusal("backup-1-1/"), "Sauvegarde invalide.");
    EXPECT_EQ(refusal("backup-9-9"), "Sauvegarde introuvable.");
    EXPECT_EQ(refusal("backup-2-2"), "Identité de sauvegarde invalide.");
    EXPECT_EQ(refusal("backup-3-3"), "Manifeste invalide.");
    EXPECT_EQ(refusal("backup-4-4"), "Manifeste inaccessible.");
    EXPECT_EQ(refusal("backup-5-5"), "Manifeste inaccessible.");
    EXPECT_EQ(refusal("backup-10-10"), "Manifeste inaccessible.");
    EXPECT_EQ(refusal("backup-6-6"), "Chemin de sauvegarde interdit.");
    EXPECT_EQ(refusal("backup-7-7"), "Chemin de sauvegarde interdit.");
    EXPECT_EQ(refusal("backup-8-8"), "Identité de sauvegarde invalide.");
}

TEST(Layout, DataFolderIsTheParentOfTheEngineDatabase) {
    // The data folder is the parent of the engine database's path.
    EXPECT_EQ(data_folder_of("/home/u/data/engine.db"), std::filesystem::path("/home/u/data"));
    EXPECT_EQ(data_folder_of("/engine.db"), std::filesystem::path("/"));
    EXPECT_FALSE(data_folder_of("engine.db"));
    EXPECT_FALSE(data_folder_of("/"));
    EXPECT_FALSE(data_folder_of(""));
    // path_text replaces a byte that is not valid UTF-8 with U+FFFD, encoded as EF BF BD.
    EXPECT_EQ(path_text("/a/\xFF/b"), "/a/\xEF\xBF\xBD/b");
}

}  // namespace
}  // namespace vorlane::backups
