#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/run_app.hpp"
#include "app/setup.hpp"
#include "app/state.hpp"
#include "settings/settings_db.hpp"
#include "shell/headless_app.hpp"
#include "support/sqlite.hpp"
#include "support/temp_folder.hpp"

namespace vorlane {
namespace {

using testing::TempFolder;

// The profiles that `vorlane.db` holds when it is copied alone, without its side files, as a user or a
// file copy would take it.
std::vector<std::string> profiles_in_main_file_alone(const std::filesystem::path& data_dir, const TempFolder& scratch) {
    const auto copy = scratch / "alone.db";
    std::filesystem::copy_file(data_dir / "vorlane.db", copy, std::filesystem::copy_options::overwrite_existing);
    auto db = sqlite::Connection::open(copy.string(), SQLITE_OPEN_READONLY, 0);
    std::vector<std::string> ids;
    if (!db) return ids;
    auto select = sqlite::Statement::prepare(*db, "SELECT id FROM bot_profiles ORDER BY id");
    while (select && select->step() == sqlite::Step::row) ids.push_back(*select->text(0));
    return ids;
}

TEST(Exit, LeavesEveryProfileInTheSettingsFileItself) {
    TempFolder root;
    TempFolder scratch;
    setenv("XDG_DATA_HOME", root.path().c_str(), 1);
    const auto data_dir = root / "app.vorlane.client";
    shell::HeadlessApp app;
    ASSERT_TRUE(setup_state(app).ok());
    {
        auto db = app.managed().get<State>()->settings_db.lock();
        ASSERT_TRUE(db->execute("INSERT INTO bot_profiles VALUES('saved-before-exit','Bot')").ok());
    }
    // While the program runs, the new profile lives in the write-ahead log only.
    EXPECT_EQ(profiles_in_main_file_alone(data_dir, scratch), std::vector<std::string>{});

    on_run_event(app, shell::RunEvent::exit);
    EXPECT_EQ(profiles_in_main_file_alone(data_dir, scratch),
              (std::vector<std::string>{"legacy", "saved-before-exit"}));
    EXPECT_FALSE(std::filesystem::exists(data_dir / "vorlane.db-wal"));
    // A task still running then fails its reads like any failed query.
    EXPECT_EQ(read_setting(app.managed().get<State>()->settings_db, "preferences").message(), read_failed);
}

}  // namespace
}  // namespace vorlane
