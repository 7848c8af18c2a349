/*
 * Runs the program's commands in tests without a page: SetUp points the XDG data and configuration
 * folders into the fixture's temporary folder before the state is set up, and each call builds an
 * invocation whose responder fills a promise that the calling thread waits on. call_ok and
 * call_error check the outcome and parse the answer's JSON.
 */
#include "support/app_fixture.hpp"

#include <chrono>
#include <cstdlib>
#include <future>

#include "app/dispatcher.hpp"
#include "app/setup.hpp"

namespace vorlane::testing {

void AppFixture::SetUp() {
    // Set before setup_state so that the state it sets up finds these folders; data_dir lies under
    // the same data path.
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_dir().c_str(), 1);
    auto ready = setup_state(app_);
    ASSERT_TRUE(ready.ok()) << ready.message().value_or("");
}

std::optional<shell::Answer> call_command(shell::AppHandle& app, const std::string& name, const json& arguments) {
    // Held by a shared pointer that the responder's lambda captures, so the promise lives as long
    // as any copy of the responder, even after a timed-out wait returns.
    auto answer = std::make_shared<std::promise<shell::Answer>>();
    auto future = answer->get_future();
    shell::Invocation invocation{
        name, arguments, shell::Responder([answer](shell::Answer a) { answer->set_value(std::move(a)); }), &app};
    // A false return means no command has that name; the test is not failed here.
    if (!dispatch_command(invocation)) return std::nullopt;
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << name << " did not answer";
        return std::nullopt;
    }
    return future.get();
}

json call_ok(shell::AppHandle& app, const std::string& name, const json& arguments) {
    auto answer = call_command(app, name, arguments);
    if (!answer) return nullptr;
    EXPECT_TRUE(answer->ok) << name << " failed: " << answer->json;
    return json::parse(answer->json);
}

std::string call_error(shell::AppHandle& app, const std::string& name, const json& arguments) {
    auto answer = call_command(app, name, arguments);
    if (!answer) return "(not handled)";
    EXPECT_FALSE(answer->ok) << name << " succeeded: " << answer->json;
    return json::parse(answer->json).get<std::string>();
}

std::optional<shell::Answer> AppFixture::call(const std::string& name, const json& arguments) {
    return call_command(app_, name, arguments);
}

json AppFixture::call_ok(const std::string& name, const json& arguments) {
    return testing::call_ok(app_, name, arguments);
}

std::string AppFixture::call_error(const std::string& name, const json& arguments) {
    return testing::call_error(app_, name, arguments);
}

void AppFixture::execute_sql(const std::string& sql) {
    auto db = state().settings_db.lock();
    ASSERT_TRUE(db);
    auto done = db->execute(sql);
    ASSERT_TRUE(done.ok()) << done.message().value_or("");
}

}  // namespace vorlane::testing
