#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "app/dispatcher.hpp"

#include "support/app_fixture.hpp"

namespace vorlane {
namespace {

class Dispatcher : public testing::AppFixture {};

TEST_F(Dispatcher, LeavesNamesOutsideTheTableToTheFramework) {
    for (const char* name : {"Load_preferences", "load_preferences ", "LOAD_PREFERENCES", "", "unknown"}) {
        EXPECT_FALSE(call(name).has_value()) << name;
    }
}

TEST_F(Dispatcher, QuitIsAnsweredAtOnceWhateverItsArguments) {
    auto answer = call("quit_application", {{"botId", 12}, {"extra", true}});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->json, "null");
    EXPECT_EQ(app_.exit_code(), 0);
}

TEST_F(Dispatcher, FailuresReachThePageAsJsonStrings) {
    auto answer = call("load_preferences", {{"botId", "pas valide"}});
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->json, "\"Profil bot invalide.\"");
}

TEST_F(Dispatcher, IllTypedOrMissingArgumentsAreRefusedBeforeAnyWork) {
    EXPECT_EQ(call_error("load_preferences", {{"botId", 7}}),
              "invalid args `botId` for command `load_preferences`: expected a string or null");
    const json extra_key = {{"language", "fr"}, {"minimizeToTray", true}, {"startWithWindows", false}, {"extra", 1}};
    EXPECT_EQ(call_error("save_preferences", {{"preferences", extra_key}}),
              "invalid args `preferences` for command `save_preferences`: not a valid record");
    EXPECT_EQ(call_error("save_preferences", json::object()),
              "invalid args `preferences` for command `save_preferences`: missing required key");
    // The record is read before the profile id, as the command lists them.
    EXPECT_EQ(call_error("save_preferences", {{"botId", 1}}),
              "invalid args `preferences` for command `save_preferences`: missing required key");
    auto db = state().settings_db.lock();
    auto rows = sqlite::Statement::prepare(*db, "SELECT count(*) FROM settings");
    ASSERT_EQ(rows->step(), sqlite::Step::row);
    EXPECT_EQ(rows->integer(0), 0);
}

TEST_F(Dispatcher, AConfigRecordWithAKeyItDoesNotHaveIsRefusedBeforeAnyWork) {
    const json config = {{"applicationId", "123456789012345678"}, {"guildId", ""}, {"minimizeToTray", true},
                         {"token", "not a config field"}};
    EXPECT_EQ(call_error("save_config", {{"config", config}, {"token", "abc.def.ghi"}}),
              "invalid args `config` for command `save_config`: not a valid record");
    EXPECT_EQ(call_error("load_config", {{"botId", 1}}),
              "invalid args `botId` for command `load_config`: expected a string or null");
    auto db = state().settings_db.lock();
    auto rows = sqlite::Statement::prepare(*db, "SELECT count(*) FROM settings");
    ASSERT_EQ(rows->step(), sqlite::Step::row);
    EXPECT_EQ(rows->integer(0), 0);
}

TEST_F(Dispatcher, KeysACommandDoesNotReadAreIgnored) {
    EXPECT_EQ(call_ok("load_preferences", {{"botId", "legacy"}, {"unused", {1, 2}}})["language"], "fr");
}

TEST_F(Dispatcher, AnUnusableSettingsLockAnswersStorageUnavailableForGood) {
    try {
        auto holder = state().settings_db.lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(call_error("load_preferences"), "Stockage indisponible.");
    EXPECT_EQ(call_error("save_preferences",
                         {{"preferences", {{"language", "fr"}, {"minimizeToTray", true}, {"startWithWindows", false}}}}),
              "Stockage indisponible.");
}

TEST_F(Dispatcher, RunsEachCommandAsATaskOfItsOwn) {
    // Sixteen calls wait for the settings lock that the test holds. Their dispatch must return at once,
    // and a call that needs no lock must still be answered meanwhile: a dispatcher that ran commands on
    // the calling thread, or one after another, fails here (and the lock's release ends every wait).
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::vector<std::future<bool>> dispatched;
    std::vector<std::future<shell::Answer>> answers;
    {
        auto held = state().settings_db.lock();
        for (int i = 0; i < 16; ++i) {
            auto answer = std::make_shared<std::promise<shell::Answer>>();
            answers.push_back(answer->get_future());
            dispatched.push_back(std::async(std::launch::async, [this, answer] {
                shell::Invocation invocation{"load_preferences", json::object(),
                                             shell::Responder([answer](shell::Answer a) { answer->set_value(std::move(a)); }),
                                             &app_};
                return dispatch_command(invocation);
            }));
        }
        for (auto& handled : dispatched) {
            ASSERT_EQ(handled.wait_until(deadline), std::future_status::ready) << "a dispatch waited for its command";
            EXPECT_TRUE(handled.get());
        }
        EXPECT_EQ(call_error("load_preferences", {{"botId", "pas valide"}}), "Profil bot invalide.");
        for (auto& answer : answers) EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
    }
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_until(deadline), std::future_status::ready);
        EXPECT_TRUE(answer.get().ok);
    }
}

}  // namespace
}  // namespace vorlane
