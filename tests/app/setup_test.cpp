/*
 * Checks setup_state with XDG_DATA_HOME pointed into a temporary folder. It creates missing parent
 * folders and vorlane.db, and registers a State holding the engine database path and a resource
 * folder. It fails when the settings file is not a database, leaving no State registered, or when
 * the data folder's path is a file.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/setup.hpp"
#include "core/state.hpp"
#include "shell/headless_app.hpp"
#include "support/temp_folder.hpp"

namespace vorlane {
namespace {

using testing::TempFolder;

TEST(Setup, CreatesTheDataFolderWithItsParentsAndRegistersState) {
    TempFolder root;
    setenv("XDG_DATA_HOME", (root / "a/b").c_str(), 1);
    shell::HeadlessApp app;
    ASSERT_TRUE(setup_state(app).ok());
    const auto state = app.managed().get<State>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->engine_db_path, root / "a/b/app.vorlane.client/engine.db");
    EXPECT_TRUE(std::filesystem::exists(root / "a/b/app.vorlane.client/vorlane.db"));
    EXPECT_TRUE(std::filesystem::is_directory(state->resource_dir));
}

TEST(Setup, FailsOnASettingsFileThatIsNotADatabase) {
    TempFolder root;
    setenv("XDG_DATA_HOME", root.path().c_str(), 1);
    // The file exists under the expected name, but its content is not a database.
    testing::write_file(root / "app.vorlane.client/vorlane.db", std::string(2048, 'z'));
    shell::HeadlessApp app;
    EXPECT_FALSE(setup_state(app).ok());
    EXPECT_FALSE(app.managed().get<State>());
}

TEST(Setup, FailsWhenTheDataFolderCannotBeCreated) {
    TempFolder root;
    testing::write_file(root / "file", "");
    setenv("XDG_DATA_HOME", (root / "file").c_str(), 1);
    shell::HeadlessApp app;
    EXPECT_FALSE(setup_state(app).ok());
}

}  // namespace
}  // namespace vorlane
