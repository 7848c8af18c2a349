/*
 * Drives dispatch_command through the fixture's call helpers and through raw page text parsed by
 * read_page_call. It checks which names the table claims, how argument checks refuse ill-typed,
 * missing, extra or repeated keys before any work, and how text that cannot be read gets a fixed
 * sentence. It also checks that each command runs as its own task. Failures come back with ok
 * false and a JSON string in Answer::json, and several tests count settings rows to show that a
 * refused call wrote nothing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "app/dispatcher.hpp"

#include "app/dispatcher.hpp"
#include "shell/page_call.hpp"
#include "support/app_fixture.hpp"

namespace vorlane {
namespace {

class Dispatcher : public testing::AppFixture {};

// Matching is exact: a different case, a trailing space, an empty name or an unknown one gets no
// answer, so dispatch returns nothing.
TEST_F(Dispatcher, LeavesNamesOutsideTheTableToTheFramework) {
    for (const char* name : {"Load_preferences", "load_preferences ", "LOAD_PREFERENCES", "", "unknown"}) {
        EXPECT_FALSE(call(name).has_value()) << name;
    }
}

// Extra or unrelated arguments do not matter: the answer is ok with JSON null, and the exit code
// is 0.
TEST_F(Dispatcher, QuitIsAnsweredAtOnceWhateverItsArguments) {
    auto answer = call("quit_application", {{"botId", 12}, {"extra", true}});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->json, "null");
    EXPECT_EQ(app_.exit_code(), 0);
}

// The sentence arrives quoted as a JSON string, not as bare text.
TEST_F(Dispatcher, FailuresReachThePageAsJsonStrings) {
    auto answer = call("load_preferences", {{"botId", "pas valide"}});
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->json, "\"Profil bot invalide.\"");
}

// Each refusal names the argument and the command, and says whether the type, the record's shape
// or a required key failed.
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
    // An empty settings table after the four calls shows that none of them saved anything.
    auto db = state().settings_db.lock();
    auto rows = sqlite::Statement::prepare(*db, "SELECT count(*) FROM settings");
    ASSERT_EQ(rows->step(), sqlite::Step::row);
    EXPECT_EQ(rows->integer(0), 0);
}

// The config record refuses a token key of its own, even though token is also accepted as a
// separate argument.
TEST_F(Dispatcher, AConfigRecordWithAKeyItDoesNotHaveIsRefusedBeforeAnyWork) {
    const json config = {{"applicationId", "123456789012345678"},
                         {"guildId", ""},
                         {"minimizeToTray", true},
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

// Sends `text` as the page's bridge does and gives the answer, or nothing when it is not a call.
std::optional<shell::Answer> call_text(shell::AppHandle& app, std::string_view text) {
    // Text that is not a call is never dispatched.
    auto call = shell::read_page_call(text);
    if (!call) return std::nullopt;
    // The promise is shared so the Responder's copy can fill it from whichever thread runs the
    // command.
    auto answer = std::make_shared<std::promise<shell::Answer>>();
    auto future = answer->get_future();
    shell::Invocation invocation{std::move(call->name), std::move(call->arguments),
                                 shell::Responder([answer](shell::Answer a) { answer->set_value(std::move(a)); }),
                                 &app};
    // A name that the table does not claim is never answered, so returning here avoids blocking
    // forever on get.
    if (!dispatch_command(invocation)) return std::nullopt;
    return future.get();
}

// Repeated keys inside a record refuse the call. In a relayed payload, a plain argument or the
// call's own name, the later value wins and the call passes.
TEST_F(Dispatcher, ARecordWithAKeyGivenTwiceIsRefusedWhileOtherValuesKeepTheLaterOne) {
    struct Case {
        const char* text;
        const char* refusal;  // nothing: the call passes the argument layer
    };
    const Case cases[] = {
        {R"({"name":"save_config","args":{"config":{"applicationId":"123456789012345678","guildId":"",)"
         R"("guildId":"","minimizeToTray":true,"memberEvents":false}}})",
         "invalid args `config` for command `save_config`: a key is given twice"},
        {R"({"name":"save_preferences","args":{"preferences":{"language":"fr","language":"en",)"
         R"("minimizeToTray":true,"startWithWindows":false,"autoStartBot":false}}})",
         "invalid args `preferences` for command `save_preferences`: a key is given twice"},
        {R"({"name":"save_backup_settings","args":{"settings":{"enabled":false,"intervalHours":24,)"
         R"("retention":10,"retention":5}}})",
         "invalid args `settings` for command `save_backup_settings`: a key is given twice"},
        {R"({"name":"engine_request","args":{"payload":{"action":"x","action":"getCommands"}}})", nullptr},
        {R"({"name":"load_preferences","args":{"botId":"pas valide","botId":"legacy"}})", nullptr},
        {R"({"name":"load_preferences","name":"list_bots","args":{"botId":"legacy"}})", nullptr},
    };
    for (const auto& c : cases) {
        const auto answer = call_text(app_, c.text);
        ASSERT_TRUE(answer) << c.text;
        // An ok answer counts as an empty text, which satisfies both no-refusal checks below.
        const std::string text = answer->ok ? "" : json::parse(answer->json).get<std::string>();
        if (c.refusal) {
            EXPECT_EQ(text, c.refusal) << c.text;
        } else {
            // For the repeated botId case, not seeing the invalid-profile sentence shows that the
            // later value, legacy, was used.
            EXPECT_EQ(text.find("invalid args"), std::string::npos) << c.text << ": " << text;
            EXPECT_NE(text, "Profil bot invalide.") << c.text;
        }
    }
    // A well-formed call answers an array starting with an object. The same call preceded by extra
    // leading bytes is not read as a call at all.
    EXPECT_TRUE(call_text(app_, R"({"name":"list_bots","args":{}})")->json.starts_with("[{"));
    EXPECT_FALSE(call_text(app_, "\xEF\xBB\xBF{\"name\":\"list_bots\",\"args\":{}}"));
    auto db = state().settings_db.lock();
    auto rows = sqlite::Statement::prepare(*db, "SELECT count(*) FROM settings");
    ASSERT_EQ(rows->step(), sqlite::Step::row);
    EXPECT_EQ(rows->integer(0), 0);
}

// Nesting that is too deep and strings whose escapes cannot be read both get a fixed sentence.
// engine_request has its own, longer sentence; every other command, or an unreadable name, gets
// the short one.
TEST_F(Dispatcher, ArgumentsThatCannotBeReadAreRefusedWithTheCommandsOwnSentence) {
    // A relayed payload as the bridge writes it, `inside` standing for its imported value.
    const auto engine_request = [](const std::string& inside) {
        return R"({"name":"engine_request","args":{"botId":"legacy","payload":{"action":"importGuild",)"
               R"("guildId":"123456789012345678","backup":)" +
               inside + "}}}";
    };
    // nested(2) gives "[[]]": depth opening brackets, then as many closing ones.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        std::string text;
        const char* answer;
    };
    // The call itself, its arguments and the payload hold three levels around the imported value.
    const std::size_t deepest_value = json_nesting_limit - 3;
    // With the three outer levels, nested(deepest_value) puts the innermost bracket exactly at
    // json_nesting_limit, so one more level is refused.
    const Case cases[] = {
        {engine_request(nested(48'500)), "Requête invalide ou trop volumineuse."},
        {engine_request(nested(deepest_value + 1)), "Requête invalide ou trop volumineuse."},
        {engine_request(R"({"name":"Commande","text":"\ud800"})"), "Requête invalide ou trop volumineuse."},
        {engine_request(R"("\udc00 valeur")"), "Requête invalide ou trop volumineuse."},
        {R"({"name":"save_config","args":{"token":"\ud83d","config":{}}})", "Requête invalide."},
        // A name that cannot be read names no command: the same refusal, never the bridge's English.
        {R"({"name":"\ud800","args":{}})", "Requête invalide."},
        {R"({"name":"load_\udc00preferences","args":{"botId":"legacy"}})", "Requête invalide."},
        {R"({"name":"list_bots\ud83d","args":{"x":"\ud800"}})", "Requête invalide."},
        // Within the bound, the payload reaches the relay, which has no engine to give it to.
        {engine_request(nested(deepest_value)), "Démarrez le bot avant de configurer ses serveurs."},
        {engine_request(R"("\ud83d\ude00")"), "Démarrez le bot avant de configurer ses serveurs."},
    };
    for (const auto& c : cases) {
        const auto answer = call_text(app_, c.text);
        ASSERT_TRUE(answer) << c.text.substr(0, 200);
        EXPECT_EQ(answer->json, json_string(c.answer)) << c.text.substr(0, 200);
    }
    // Without a name written before the arguments, the text is not a call.
    EXPECT_FALSE(call_text(app_, R"({"args":)" + nested(48'500) + R"(,"name":"engine_request"})"));
    // After all these refusals, preferences still read back with language fr.
    EXPECT_EQ(call_ok("load_preferences")["language"], "fr");
}

// The page gets the constant internal_error, never text describing why the command failed.
TEST(DispatcherWithoutState, AnswersAFrenchSentenceAndNeverTheInternalCause) {
    shell::HeadlessApp app;  // no setup: the program's state was never registered
    EXPECT_EQ(testing::call_error(app, "load_preferences", json::object()), internal_error);
}

// Only the program's own constant sentences become what the user reads; any other text is a cause.
static_assert(!std::is_constructible_v<Failure, std::string>);
static_assert(std::is_constructible_v<Failure, Sentence, std::string>);

// Unlike record arguments, which refuse extra keys, a command's unread top-level arguments pass.
TEST_F(Dispatcher, KeysACommandDoesNotReadAreIgnored) {
    EXPECT_EQ(call_ok("load_preferences", {{"botId", "legacy"}, {"unused", {1, 2}}})["language"], "fr");
}

// The exception leaves the scope while holder owns the settings lock. Afterwards both reading and
// saving answer the storage-unavailable sentence.
TEST_F(Dispatcher, AnUnusableSettingsLockAnswersStorageUnavailableForGood) {
    try {
        auto holder = state().settings_db.lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(call_error("load_preferences"), "Stockage indisponible.");
    EXPECT_EQ(
        call_error("save_preferences",
                   {{"preferences", {{"language", "fr"}, {"minimizeToTray", true}, {"startWithWindows", false}}}}),
        "Stockage indisponible.");
}

TEST_F(Dispatcher, RunsEachCommandAsATaskOfItsOwn) {
    // Sixteen calls wait for the settings lock that the test holds. Their dispatch must return at once,
    // and a call that needs no lock must still be answered meanwhile: a dispatcher that ran commands on
    // the calling thread, or one after another, fails here (and the lock's release ends every wait).
    using namespace std::chrono_literals;
    // One shared deadline bounds every wait, so a dispatcher that blocks fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::vector<std::future<bool>> dispatched;
    std::vector<std::future<shell::Answer>> answers;
    {
        auto held = state().settings_db.lock();
        for (int i = 0; i < 16; ++i) {
            auto answer = std::make_shared<std::promise<shell::Answer>>();
            answers.push_back(answer->get_future());
            // Each dispatch runs on its own thread, so a dispatch that blocked on the held lock
            // would show as a future that is not ready by the deadline.
            dispatched.push_back(std::async(std::launch::async, [this, answer] {
                shell::Invocation invocation{
                    "load_preferences", json::object(),
                    shell::Responder([answer](shell::Answer a) { answer->set_value(std::move(a)); }), &app_};
                return dispatch_command(invocation);
            }));
        }
        for (auto& handled : dispatched) {
            ASSERT_EQ(handled.wait_until(deadline), std::future_status::ready) << "a dispatch waited for its command";
            EXPECT_TRUE(handled.get());
        }
        // While held is still in scope, a call needing no lock is answered, yet none of the
        // sixteen has arrived.
        EXPECT_EQ(call_error("load_preferences", {{"botId", "pas valide"}}), "Profil bot invalide.");
        for (auto& answer : answers) EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
    }
    // Leaving the block released the lock, so every queued call must now finish ok.
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_until(deadline), std::future_status::ready);
        EXPECT_TRUE(answer.get().ok);
    }
}

}  // namespace
}  // namespace vorlane
