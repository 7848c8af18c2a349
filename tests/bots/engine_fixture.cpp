/*
 * Prepares each engine test as a small program: a resources folder with a Node runtime link and an
 * engine.cjs that loads the fake engine with chosen options, plus a settings database under data.
 * SetUp builds the shared State on these paths and hands it to the headless app, so every command
 * called through call, call_ok or call_error reaches the same state. TearDown stops every engine
 * left running. The free helpers read /proc to tell whether processes are alive.
 */
#include "engine_fixture.hpp"

#include <chrono>
#include <fstream>
#include <thread>

#include "bots/auto_start.hpp"
#include "settings/settings_db.hpp"
#include "support/app_fixture.hpp"

namespace vorlane::testing {

namespace fs = std::filesystem;

void EngineFixture::SetUp() {
    fs::create_directories(root() / "resources" / "runtime");
    // The runtime is looked up at resources/runtime/node, so a link to the test's Node binary
    // stands there.
    fs::create_symlink(VORLANE_TEST_NODE, root() / "resources" / "runtime" / "node");
    // Writes the engine script with empty options before anything can launch.
    use_engine(json::object());
    const auto data_dir = root() / "data";
    fs::create_directories(data_dir);
    auto settings = open_settings_database(data_dir);
    // ASSERT_TRUE returns from SetUp on failure, which leaves state_ null; TearDown checks for
    // that.
    ASSERT_TRUE(settings.ok()) << settings.message().value_or("");
    // The engine database path is one of the engine's arguments (see the argv test).
    state_ = std::make_shared<State>(root(), data_dir / "engine.db", std::move(*settings));
    app_.managed().manage(state_);
}

void EngineFixture::TearDown() {
    if (state_) stop_all_engines(*state_);
}

void EngineFixture::use_engine(const json& options) {
    // Rewrites the script in place, so only engines launched afterwards get the new options.
    // json_string quotes the path as a JavaScript string.
    write_file(root() / "resources" / "engine.cjs",
               "require(" + json_string(VORLANE_FAKE_ENGINE) + ")(" + options.dump() + ");\n");
}

std::optional<shell::Answer> EngineFixture::call(const std::string& name, const json& arguments) {
    return call_command(app_, name, arguments);
}

json EngineFixture::call_ok(const std::string& name, const json& arguments) {
    return testing::call_ok(app_, name, arguments);
}

std::string EngineFixture::call_error(const std::string& name, const json& arguments) {
    return testing::call_error(app_, name, arguments);
}

void EngineFixture::execute_sql(const std::string& sql) {
    // Takes the settings database's lock for the statement.
    auto db = state_->settings_db.lock();
    ASSERT_TRUE(db);
    auto done = db->execute(sql);
    ASSERT_TRUE(done.ok()) << done.message().value_or("");
}

std::optional<pid_t> EngineFixture::engine_in_slot(const std::string& profile_id) {
    return on_slot<std::optional<pid_t>>(profile_id, [](EngineSlot::Turn& turn) { return turn.engine_pid(); });
}

std::vector<pid_t> EngineFixture::live_engines() const {
    std::vector<pid_t> found;
    const std::string script = (root() / "resources" / "engine.cjs").string();
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        // Only numeric entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        const std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        // cmdline separates arguments with NUL bytes, so a substring search still finds the script
        // path.
        if (text.find(script) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

bool process_exists(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    std::string line;
    std::getline(stat, line);
    // The command name in /proc/<pid>/stat is wrapped in parentheses and may itself contain ')'.
    // The last ')' plus two skips ") " and lands on the state letter. A zombie ('Z') counts as
    // gone.
    const auto state_at = line.rfind(')') + 2;
    return state_at < line.size() && line[state_at] != 'Z';
}

bool eventually(const std::function<bool()>& condition) {
    // Retries every 5 ms for up to one minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace vorlane::testing
