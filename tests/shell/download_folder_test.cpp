#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/download_folder.hpp"
#include "support/temp_folder.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using platform::ReservedFile;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::string repeated(std::string_view text, int times) {
    std::string all;
    for (int time = 0; time < times; ++time) all += text;
    return all;
}

// The reservation, or a failure of the test when it does not end in a few seconds: a reservation
// that never ends (it runs on the window's thread) fails here rather than hanging the test.
std::optional<ReservedFile> reserve(const fs::path& folder, const std::string& name,
                                    platform::CreateNewFile create = platform::create_new_file) {
    auto task = std::make_shared<std::packaged_task<std::optional<ReservedFile>()>>(
        [=] { return platform::reserve_unused_path(folder, name, create); });
    auto outcome = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (outcome.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return outcome.get();
    ADD_FAILURE() << "the reservation of " << name << " did not end";
    return std::nullopt;
}

TEST(ReserveUnusedPath, MakesAFileThatTheFileSystemTakesAndReplacesNone) {
    const std::string long_stem = repeated("a", 295);
    const std::string euros = repeated("€", 85);  // 255 bytes of three-byte characters
    struct Case {
        std::string offered;
        std::vector<std::string> existing;
        std::string made;
    };
    const Case cases[] = {
        {"bonjour.json", {}, "bonjour.json"},
        {"bonjour.json", {"bonjour.json"}, "bonjour (1).json"},
        {"bonjour.json", {"bonjour.json", "bonjour (1).json"}, "bonjour (2).json"},
        {"notes", {"notes"}, "notes (1)"},
        {"../../.bashrc.json", {}, ".._.._.bashrc.json"},
        {"/etc/passwd", {}, "_etc_passwd"},
        {"/", {}, "_"},
        {"..", {}, "fichier"},
        {"", {}, "fichier"},
        // 300 bytes: cut before the extension, and cut further for a number.
        {long_stem + ".json", {}, repeated("a", 250) + ".json"},
        {long_stem + ".json", {repeated("a", 250) + ".json"}, repeated("a", 246) + " (1).json"},
        // Multi-byte characters are cut whole: 83 of them fit before ".json", 82 before " (1).json".
        {euros + ".json", {}, repeated("€", 83) + ".json"},
        {euros + ".json", {repeated("€", 83) + ".json"}, repeated("€", 82) + " (1).json"},
        // The longest name that fits stays whole.
        {repeated("b", 250) + ".json", {}, repeated("b", 250) + ".json"},
        // An extension that leaves no room for the rest is cut with it.
        {"a." + repeated("b", 300), {}, "a." + repeated("b", 253)},
    };
    for (const auto& test : cases) {
        const TempFolder folder;
        for (const auto& name : test.existing) write_file(folder / name, "{}");
        const auto made = reserve(folder.path(), test.offered);
        ASSERT_TRUE(made) << test.offered;
        EXPECT_EQ(made->path(), folder / test.made) << test.offered;
        EXPECT_EQ(read_file(made->path()), "") << test.offered;
        for (const auto& name : test.existing) EXPECT_EQ(read_file(folder / name), "{}") << test.offered;
    }
}

TEST(ReserveUnusedPath, GivesEachReservationOfOneNameItsOwnFile) {
    const TempFolder folder;
    const std::string names[] = {"commande.json", repeated("é", 200) + ".json"};
    for (const auto& name : names) {
        std::vector<fs::path> made;
        for (int copy = 0; copy < 3; ++copy) made.push_back(reserve(folder.path(), name).value().path());
        EXPECT_NE(made[0], made[1]);
        EXPECT_NE(made[1], made[2]);
        EXPECT_NE(made[0], made[2]);
    }
}

TEST(ReserveUnusedPath, NeverWritesThroughALink) {
    const TempFolder folder;
    const TempFolder outside;
    fs::create_directory(folder / "downloads");
    fs::create_symlink(outside / "commande.json", folder / "downloads" / "commande.json");
    EXPECT_EQ(reserve(folder / "downloads", "commande.json").value().path(),
              folder / "downloads" / "commande (1).json");
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(ReserveUnusedPath, EndsWithNothingWhenNoFileCanBeMade) {
    const TempFolder root;
    fs::create_directory(root / "folder");
    write_file(root / "a file", "{}");
    fs::create_symlink("loop", root / "loop");
    struct Case {
        const char* what;
        fs::path folder;
        platform::CreateNewFile create;
    };
    const Case cases[] = {
        {"a missing folder", root / "missing", platform::create_new_file},
        {"a link to itself", root / "loop", platform::create_new_file},
        {"a file", root / "a file", platform::create_new_file},
        {"a folder that cannot be searched", root / "folder",
         [](int, const char*) -> Result<UniqueFd, int> { return EACCES; }},
        {"a full file system", root / "folder", [](int, const char*) -> Result<UniqueFd, int> { return ENOSPC; }},
        {"a name too long for the file system", root / "folder",
         [](int, const char*) -> Result<UniqueFd, int> { return ENAMETOOLONG; }},
        {"a folder where every name is taken", root / "folder",
         [](int, const char*) -> Result<UniqueFd, int> { return EEXIST; }},
    };
    for (const auto& test : cases) EXPECT_FALSE(reserve(test.folder, "commande.json", test.create)) << test.what;
    EXPECT_TRUE(fs::is_empty(root / "folder"));
}

TEST(ReserveUnusedPath, TriesEveryNumberUpToTheLastOne) {
    const TempFolder folder;
    write_file(folder / "commande.json", "{}");
    for (int copy = 1; copy < platform::max_copies; ++copy) {
        write_file(folder / ("commande (" + std::to_string(copy) + ").json"), "{}");
    }
    const auto last = reserve(folder.path(), "commande.json");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->path(), folder / ("commande (" + std::to_string(platform::max_copies) + ").json"));
    EXPECT_FALSE(reserve(folder.path(), "commande.json"));
}

TEST(ReleaseReservedFile, RemovesOnlyTheFileItMade) {
    const TempFolder folder;
    const auto filled = reserve(folder.path(), "commande.json").value();
    write_file(filled.path(), "{\"moitié\":");
    platform::release(filled);
    EXPECT_FALSE(fs::exists(filled.path()));

    // A file put in its place meanwhile stays.
    const auto replaced = reserve(folder.path(), "commande.json").value();
    write_file(folder / "other", "{}");
    fs::rename(folder / "other", replaced.path());
    platform::release(replaced);
    EXPECT_EQ(read_file(replaced.path()), "{}");

    // Its name given to a link to it: the link stays, and what it leads to.
    const auto linked = reserve(folder.path(), "lien.json").value();
    fs::rename(linked.path(), folder / "kept.json");
    fs::create_symlink("kept.json", linked.path());
    platform::release(linked);
    EXPECT_TRUE(fs::is_symlink(linked.path()));
    EXPECT_TRUE(fs::exists(folder / "kept.json"));

    // Moved out of its folder: nothing to remove, nothing else touched.
    const TempFolder moved;
    const auto gone = reserve(folder.path(), "notes.json").value();
    fs::rename(folder / "notes.json", moved / "notes.json");
    platform::release(gone);
    EXPECT_TRUE(fs::exists(moved / "notes.json"));
}

// The download folder renamed while the download ran: the file made for it goes from where the folder
// is now, and a folder made under the old name keeps its own file of that name.
TEST(ReleaseReservedFile, FollowsItsFolderWhereverItWent) {
    const TempFolder root;
    fs::create_directory(root / "downloads");
    const auto made = reserve(root / "downloads", "commande.json").value();
    fs::rename(root / "downloads", root / "renamed");
    write_file(root / "downloads" / "commande.json", "{}");
    platform::release(made);
    EXPECT_FALSE(fs::exists(root / "renamed" / "commande.json"));
    EXPECT_EQ(read_file(root / "downloads" / "commande.json"), "{}");
}

// A file system such as ext4 gives the next file made in a folder the number of the file just removed
// from it: a file that takes a released name is known apart from the one made for the download all the
// same, however it came there.
TEST(ReleaseReservedFile, LeavesAFileThatTookItsNameAfterItWasRemoved) {
    const TempFolder folder;
    struct Case {
        const char* what;
        std::function<void(const fs::path& name)> take;
    };
    const Case cases[] = {
        {"another export",
         [&](const fs::path&) { write_file(reserve(folder.path(), "commande.json").value().path(), "{}"); }},
        {"a file written in its place", [](const fs::path& name) { write_file(name, "{}"); }},
        {"a file renamed into its place",
         [&](const fs::path& name) {
             write_file(folder / "other", "{}");
             fs::rename(folder / "other", name);
         }},
    };
    for (const auto& test : cases) {
        const auto first = reserve(folder.path(), "commande.json").value();
        fs::remove(first.path());
        test.take(first.path());
        platform::release(first);
        EXPECT_EQ(read_file(first.path()), "{}") << test.what;
        fs::remove(first.path());
    }
}

}  // namespace
}  // namespace vorlane
