#include <gtest/gtest.h>

#include <vector>

#include "platform/download_folder.hpp"
#include "support/temp_folder.hpp"

namespace vorlane {
namespace {

using testing::TempFolder;
using testing::write_file;

TEST(UnusedPath, KeepsEveryExistingFileAndStaysInItsFolder) {
    struct Case {
        const char* offered;
        std::vector<const char*> existing;
        const char* written;
    };
    const Case cases[] = {
        {"bonjour.json", {}, "bonjour.json"},
        {"bonjour.json", {"bonjour.json"}, "bonjour (1).json"},
        {"bonjour.json", {"bonjour.json", "bonjour (1).json"}, "bonjour (2).json"},
        {"notes", {"notes"}, "notes (1)"},
        {"../../.bashrc.json", {}, ".._.._.bashrc.json"},
        {"/etc/passwd", {}, "_etc_passwd"},
        {"..", {}, "fichier"},
        {"", {}, "fichier"},
    };
    for (const auto& test : cases) {
        const TempFolder folder;
        for (const char* name : test.existing) write_file(folder / name, "{}");
        EXPECT_EQ(platform::unused_path(folder.path(), test.offered), folder / test.written) << test.offered;
    }
}

}  // namespace
}  // namespace vorlane
