// Runtime actions, the editor relay, the automatic start and the shutdown, through the commands.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <future>
#include <vector>

#include "bots/auto_start.hpp"
#include "bots/engine_slot.hpp"
#include "bots/relay.hpp"
#include "engine_fixture.hpp"

namespace vorlane::testing {
namespace {

using namespace std::chrono_literals;

// Fixed identifiers sent to the engine and expected back in its echoed request lines; both ids are
// 18 digits long.
constexpr const char* app_id = "123456789012345678";
constexpr const char* guild_id = "876543210987654321";
constexpr const char* token = "token-for-the-tests-0123456789";

// Adds helpers on top of EngineFixture to store a profile's configuration and to send runtime
// actions to a profile, which defaults to "legacy".
class RuntimeCommandsTest : public EngineFixture {
protected:
    // A profile with a stored configuration and, unless told otherwise, a token.
    void configure(const std::string& profile_id, const std::string& application_id, bool with_token = true) {
        // Every profile but "legacy" is created first; "legacy" is configured without a create_bot
        // call.
        if (profile_id != "legacy") call_ok("create_bot", {{"id", profile_id}, {"label", profile_id}});
        json arguments = {{"botId", profile_id},
                          {"config", {{"applicationId", application_id}, {"guildId", ""}, {"minimizeToTray", false}}}};
        // Leaving the token out gives the profile with no token that the refusal cases rely on.
        if (with_token) arguments["token"] = token;
        call_ok("save_config", arguments);
    }
    json action(const std::string& name, const std::string& profile_id = "legacy") {
        return call_ok("runtime_action", {{"action", name}, {"botId", profile_id}});
    }
};

// Even "stop" launches an engine, and that engine stays in the slot: the status call afterwards
// reports the same pid, which is also the one the slot holds.
TEST_F(RuntimeCommandsTest, AnyActionLaunchesTheEngineAndStopLeavesItRunning) {
    const auto stopped = action("stop");
    EXPECT_EQ(stopped["data"]["status"], "stopped");
    const auto status = action("status");
    EXPECT_EQ(status["pid"], stopped["pid"]);
    EXPECT_EQ(engine_in_slot("legacy"), status["pid"].get<pid_t>());
}

// "received" is the exact line the engine read. Its keys run action, applicationId, memberEvents,
// token, and the stored empty guildId is not among them.
TEST_F(RuntimeCommandsTest, StartSendsTheStoredConfigurationAndTheTokenWithSortedKeys) {
    configure("legacy", app_id);
    const auto reply = action("start");
    EXPECT_EQ(reply["received"], std::string("{\"action\":\"start\",\"applicationId\":\"") + app_id +
                                     "\",\"memberEvents\":false,\"token\":\"" + token + "\"}");
    EXPECT_EQ(reply["data"]["status"], "connected");
}

// Each case is refused before an engine is started. The profile id is checked before the action,
// action names are case-sensitive, and a missing or null guild is told apart from an invalid one.
// Full-width digits are refused, as are 16 and 21 digit ids. No engine may be alive afterwards.
TEST_F(RuntimeCommandsTest, RefusalsComeBeforeAnyLaunch) {
    configure("no-token", app_id, false);
    struct Case {
        json arguments;
        const char* message;
    };
    const Case cases[] = {
        {{{"action", "nope"}, {"botId", "bad id"}}, "Profil bot invalide."},
        {{{"action", "Start"}}, "Action non autorisée."},
        {{{"action", "START"}}, "Action non autorisée."},
        {{{"action", "start"}}, "Configurez votre bot avant de démarrer."},
        {{{"action", "start"}, {"botId", "no-token"}},
         "Token absent du coffre Windows. Enregistrez-le dans la configuration."},
        {{{"action", "publishPing"}}, "Sélectionnez un serveur."},
        {{{"action", "publishPing"}, {"guildId", nullptr}}, "Sélectionnez un serveur."},
        {{{"action", "publishPing"}, {"guildId", ""}}, "Serveur invalide."},
        {{{"action", "publishPing"}, {"guildId", "1234567890123456"}}, "Serveur invalide."},
        {{{"action", "publishPing"}, {"guildId", "123456789012345678901"}}, "Serveur invalide."},
        {{{"action", "publishPing"}, {"guildId", "１２３４５６７８９０１２３４５６７"}}, "Serveur invalide."},
    };
    for (const auto& c : cases) EXPECT_EQ(call_error("runtime_action", c.arguments), c.message) << c.arguments;
    EXPECT_TRUE(live_engines().empty());
}

TEST_F(RuntimeCommandsTest, PublishPingSendsTheServer) {
    const auto reply = call_ok("runtime_action", {{"action", "publishPing"}, {"guildId", guild_id}});
    EXPECT_EQ(reply["received"], std::string("{\"action\":\"publishPing\",\"guildId\":\"") + guild_id + "\"}");
}

// An engine that exits on "stop" makes that call fail. It is also removed from its slot and no
// longer runs, and the next action launches a different pid.
TEST_F(RuntimeCommandsTest, FailedExchangeEndsTheEngineAndTheNextActionLaunchesAnother) {
    use_engine({{"exitOn", "stop"}});
    const auto first = action("status")["pid"].get<pid_t>();
    EXPECT_EQ(call_error("runtime_action", {{"action", "stop"}}),
              "Le processus moteur a quitté avant de répondre. Vérifiez les ressources installées.");
    EXPECT_EQ(engine_in_slot("legacy"), std::nullopt);
    EXPECT_FALSE(process_exists(first));
    const auto second = action("status")["pid"].get<pid_t>();
    EXPECT_NE(second, first);
}

// An engine that writes one reply line too many, with its reply or a moment later: the slot ends it,
// as soon as the line comes or at the latest before the next request goes out, so that this request
// and every later one get their own answers, from a fresh engine.
TEST_F(RuntimeCommandsTest, ASurplusReplyLineNeverAnswersALaterRequest) {
    // The surplus line is written either together with the reply to "start" or 100 ms after it. In
    // the delayed case the test first waits for the slot to end that engine, so the next request
    // meets a fresh one.
    struct Case {
        const char* profile;
        json surplus;
        bool ends_before_the_next_request;
    };
    const Case cases[] = {
        {"legacy", {{"surplusAfter", "start"}}, false},
        {"later", {{"surplusAfter", "start"}, {"surplusDelayMs", 100}}, true},
    };
    for (const auto& c : cases) {
        // Each profile gets its own application id; "legacy" uses app_id.
        configure(c.profile, c.profile == std::string("legacy") ? app_id : "223456789012345678");
        json options = c.surplus;
        options["quiet"] = true;
        use_engine(options);
        const auto started = action("start", c.profile);
        EXPECT_EQ(started["data"]["status"], "connected") << c.profile;
        EXPECT_FALSE(started.contains("surplus")) << c.profile;
        const auto first = started["pid"].get<pid_t>();
        if (c.ends_before_the_next_request) {
            EXPECT_TRUE(eventually([&] { return !process_exists(first); })) << c.profile;
        }
        const auto stopped = action("stop", c.profile);
        EXPECT_EQ(stopped["data"]["status"], "stopped") << c.profile << ": " << stopped;
        // The stop reply must come from a new engine, not from the one that wrote the surplus
        // line.
        EXPECT_NE(stopped["pid"], first) << c.profile;
        EXPECT_FALSE(process_exists(first)) << c.profile;
        const json payload = {{"action", "loadModules"}, {"guildId", guild_id}};
        const auto relayed = call_ok("engine_request", {{"botId", c.profile}, {"payload", payload}});
        // The relayed payload must come back as its own compact form, never as the leftover
        // surplus line.
        EXPECT_EQ(relayed["received"], compact_json(payload)) << c.profile;
        EXPECT_EQ(action("status", c.profile)["pid"], stopped["pid"]) << c.profile;
    }
}

// Many requests for one profile at once, some written by the caller as the slot is free and the others
// queued: each gets the reply to its own request.
TEST_F(RuntimeCommandsTest, RequestsOfOneProfileAtOnceEachGetTheirOwnReply) {
    // The engine is launched first, so the 64 concurrent calls all reach the same running engine.
    action("status");
    std::vector<std::future<json>> replies;
    // Each payload carries its own "call" number, so a reply given to the wrong request shows up
    // as a mismatch at its index.
    for (int i = 0; i < 64; ++i) {
        replies.push_back(std::async(std::launch::async, [this, i] {
            const json payload = {{"action", "guildData"}, {"guildId", guild_id}, {"call", i}};
            return call_ok("engine_request", {{"payload", payload}})["received"];
        }));
    }
    for (int i = 0; i < 64; ++i) {
        const json payload = {{"action", "guildData"}, {"guildId", guild_id}, {"call", i}};
        EXPECT_EQ(replies[i].get(), compact_json(payload)) << i;
    }
}

// A save whose status request met its deadline (the engine answers it only once the next request
// comes): the save tells the timeout, and the engine, whose late reply would answer the next request,
// is ended at once. The next requests are sent and get their own answers, never that stale failure.
TEST_F(RuntimeCommandsTest, AnExchangeThatRanOutOfTimeIsToldOnceAndAnswersNoLaterRequest) {
    // With "lateStatus" the engine holds back its reply to "status" until another request arrives.
    // The save's status check therefore times out, and the engine is ended.
    use_engine({{"lateStatus", true}});
    const auto first = action("stop")["pid"].get<pid_t>();
    const json config = {{"applicationId", app_id}, {"guildId", ""}, {"minimizeToTray", false}};
    EXPECT_EQ(call_error("save_config", {{"config", config}}), "Délai moteur dépassé. Redémarrez le moteur.");
    EXPECT_FALSE(process_exists(first));
    // The slot no longer has an engine, so the relay reports that the bot is not running rather
    // than returning the late reply.
    EXPECT_EQ(call_error("engine_request", {{"payload", {{"action", "guildData"}, {"guildId", guild_id}}}}),
              "Démarrez le bot avant de configurer ses serveurs.");
    const auto fresh = action("stop");
    EXPECT_NE(fresh["pid"].get<pid_t>(), first);
    EXPECT_EQ(fresh["data"]["status"], "stopped");
}

// A payload whose compact form is exactly `size` bytes.
json payload_of_size(std::size_t size) {
    json payload = {{"action", "guildData"}, {"guildId", guild_id}, {"fill", ""}};
    payload["fill"] = std::string(size - compact_json(payload).size(), 'a');
    return payload;
}

// Refusals come in a fixed order: the profile, then the action's presence, whether it is allowed
// (case-sensitive), then the guild id and the size. A payload of exactly engine_request_limit
// bytes passes every check and meets only the not-running message; one byte more is refused. No
// engine is ever launched.
TEST_F(RuntimeCommandsTest, RelayRefusesInOrderAndNeverLaunches) {
    struct Case {
        json arguments;
        const char* message;
    };
    const Case cases[] = {
        {{{"payload", json::array()}, {"botId", "bad id"}}, "Profil bot invalide."},
        {{{"payload", json::array({{{"action", "guildData"}}})}}, "Action absente."},
        {{{"payload", "guildData"}}, "Action absente."},
        {{{"payload", nullptr}}, "Action absente."},
        {{{"payload", {{"action", 5}}}}, "Action absente."},
        {{{"payload", {{"guildId", guild_id}}}}, "Action absente."},
        {{{"payload", {{"action", "start"}, {"guildId", guild_id}}}}, "Action non autorisée."},
        {{{"payload", {{"action", "status"}, {"guildId", guild_id}}}}, "Action non autorisée."},
        {{{"payload", {{"action", "GuildData"}, {"guildId", guild_id}}}}, "Action non autorisée."},
        {{{"payload", {{"action", "guildData"}}}}, "Requête invalide ou trop volumineuse."},
        {{{"payload", {{"action", "guildData"}, {"guildId", 123456789012345678}}}},
         "Requête invalide ou trop volumineuse."},
        {{{"payload", {{"action", "guildData"}, {"guildId", "1234567890123456"}}}},
         "Requête invalide ou trop volumineuse."},
        {{{"payload", {{"action", "guildData"}, {"guildId", "123456789012345678901"}}}},
         "Requête invalide ou trop volumineuse."},
        {{{"payload", payload_of_size(engine_request_limit + 1)}}, "Requête invalide ou trop volumineuse."},
        {{{"payload", payload_of_size(engine_request_limit)}}, "Démarrez le bot avant de configurer ses serveurs."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_error("engine_request", c.arguments), c.message) << c.arguments.dump().substr(0, 200);
    }
    EXPECT_TRUE(live_engines().empty());
}

TEST_F(RuntimeCommandsTest, RelayPassesThePayloadUnchangedAndEndsAnEngineThatFails) {
    action("status");
    // Keys are given out of order, along with a non-ASCII character and a newline, yet the engine
    // must receive exactly compact_json(payload).
    for (const auto& name : ENGINE_ACTIONS) {
        const json payload = {{"guildId", guild_id}, {"action", name}, {"extra", {{"z", 1}, {"a", "é\n"}}}};
        const auto reply = call_ok("engine_request", {{"payload", payload}});
        EXPECT_EQ(reply["received"], compact_json(payload)) << name;
    }
    const auto limit = payload_of_size(engine_request_limit);
    EXPECT_EQ(call_ok("engine_request", {{"payload", limit}})["received"], compact_json(limit));

    // A second profile's engine exits on "loadModules". Its relay call fails, and the engine is
    // ended.
    use_engine({{"exitOn", "loadModules"}});
    call_ok("runtime_action", {{"action", "status"}, {"botId", "other"}});
    const auto pid = *engine_in_slot("other");
    EXPECT_EQ(call_error("engine_request",
                         {{"botId", "other"}, {"payload", {{"action", "loadModules"}, {"guildId", guild_id}}}}),
              "Le processus moteur a quitté avant de répondre. Vérifiez les ressources installées.");
    EXPECT_FALSE(process_exists(pid));
    // After that failure the relay launches no replacement and reports that the bot is not
    // running.
    EXPECT_EQ(call_error("engine_request",
                         {{"botId", "other"}, {"payload", {{"action", "guildData"}, {"guildId", guild_id}}}}),
              "Démarrez le bot avant de configurer ses serveurs.");
}

// Only a value of exactly "true" marks a profile: "TRUE", "1" and "false" do not. A profile with
// no configuration and a key with no profile are passed over. Zeta starts before alpha because it
// was created first, and the log must hold exactly those two starts.
TEST_F(RuntimeCommandsTest, AutoStartStartsMarkedProfilesInCreationOrderAndPassesOverFailures) {
    const auto log = root() / "engine-log.txt";
    use_engine({{"log", log.string()}});
    configure("zeta", "111111111111111111");
    configure("alpha", "222222222222222222");
    call_ok("create_bot", {{"id", "unconfigured"}, {"label", "x"}});
    configure("capitals", "333333333333333333");
    configure("digit", "444444444444444444");
    configure("unmarked", "555555555555555555");
    execute_sql(
        "INSERT INTO settings(key,value) VALUES('auto-start:unconfigured','true'),('auto-start:zeta','true'),"
        "('auto-start:alpha','true'),('auto-start:capitals','TRUE'),('auto-start:digit','1'),"
        "('auto-start:ghost','true'),('auto-start:unmarked','false')");
    auto_start_bots(app_);
    const std::string two_starts = "start 111111111111111111\nstart 222222222222222222\n";
    EXPECT_TRUE(eventually([&] { return read_file(log).size() >= two_starts.size(); }));
    EXPECT_EQ(read_file(log), two_starts);
    EXPECT_EQ(live_engines().size(), 2u);
}

TEST_F(RuntimeCommandsTest, AutoStartWithNothingMarkedLaunchesNothing) {
    configure("legacy", app_id);
    auto_start_bots(app_);
    EXPECT_TRUE(live_engines().empty());
}

// The "empty" slot exists without an engine. After stop_all_engines, every engine is gone, and any
// later action fails to launch and leaves none running.
TEST_F(RuntimeCommandsTest, StopAllEnginesEndsEveryEngineAndRefusesNewOnes) {
    for (const char* profile : {"one", "two", "three"}) action("status", profile);
    ASSERT_TRUE(engine_slot_for_profile(state(), "empty").ok());
    const auto running = live_engines();
    ASSERT_EQ(running.size(), 3u);
    stop_all_engines(state());
    EXPECT_TRUE(live_engines().empty());
    for (pid_t pid : running) EXPECT_FALSE(process_exists(pid));
    EXPECT_EQ(call_error("runtime_action", {{"action", "status"}, {"botId", "one"}}),
              "Impossible de lancer le moteur Node.js. Vérifiez l’installation et le build du moteur.");
    EXPECT_TRUE(live_engines().empty());
}

// How the engine holds the exchange under way: it never answers the request, or it never reads it (it
// is stopped, and the request is larger than the pipe holds).
enum class Stall { reply_never_comes, request_never_read };

// Runs each stop-all test once for each way the exchange can stall.
class StopAllEnginesTest : public RuntimeCommandsTest, public ::testing::WithParamInterface<Stall> {};

// Whether the engine's input pipe is full.
bool input_full(pid_t engine) {
    const UniqueFd input(::open(("/proc/" + std::to_string(engine) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK));
    int waiting = 0;
    return input && ::ioctl(input.get(), FIONREAD, &waiting) == 0 && waiting >= ::fcntl(input.get(), F_GETPIPE_SZ);
}

// The exit waits on no engine: the exchange under way gives up at once, and the engine is ended before
// the jobs queued behind it, which find none. Each call is answered once.
TEST_P(StopAllEnginesTest, CutsTheExchangeInProgressShortThenComesFirst) {
    // In the SIGSTOP case, a request of the full allowed size fills the stopped engine's input
    // pipe. Otherwise, creating the `deaf` file makes the engine stop answering.
    const auto deaf = root() / "deaf";
    use_engine({{"deafOnce", deaf.string()}});
    const auto pid = action("status")["pid"].get<pid_t>();
    const bool unread = GetParam() == Stall::request_never_read;
    if (unread) {
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    } else {
        write_file(deaf, "");
    }
    const json payload =
        unread ? payload_of_size(engine_request_limit) : json{{"action", "guildData"}, {"guildId", guild_id}};
    auto relayed = std::async(std::launch::async, [&] { return call_error("engine_request", {{"payload", payload}}); });
    // Waits until the stall is in place, shown either by a full input pipe or by the engine having
    // logged the guildData request.
    ASSERT_TRUE(
        eventually([&] { return unread ? input_full(pid) : read_file(deaf).find("guildData") != std::string::npos; }));
    std::promise<bool> queued;
    // This job is queued behind the stalled exchange and records whether it still finds an engine
    // when its turn comes.
    ASSERT_TRUE((*engine_slot_for_profile(state(), "legacy"))->submit([&](EngineSlot::Turn& slot) {
        queued.set_value(slot.has_engine());
    }));
    auto stopped = std::async(std::launch::async, [&] { stop_all_engines(state()); });
    // stop_all_engines must return within 20 s, whichever way the exchange is stalled.
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready) << "the exit waits on the engine";
    EXPECT_EQ(relayed.get(), "Délai moteur dépassé. Redémarrez le moteur.");
    EXPECT_FALSE(process_exists(pid));
    // The engine was ended before the queued job ran, so the job found none.
    EXPECT_FALSE(queued.get_future().get());
}

INSTANTIATE_TEST_SUITE_P(Stalls, StopAllEnginesTest,
                         ::testing::Values(Stall::reply_never_comes, Stall::request_never_read));

}  // namespace
}  // namespace vorlane::testing
