// Floods of calls in a process that the system allows only so many more tasks (threads): a call that
// waits on an engine or the keyring needs no thread of its own, and one that needs a thread that the
// system refuses is refused in French; the program goes on.
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "bots/messages.hpp"
#include "engine_fixture.hpp"
#include "support/task_limit.hpp"
#include "support/task_pool.hpp"

namespace vorlane::testing {
namespace {

namespace fs = std::filesystem;

// Calls routed as the page routes them, without waiting: their answers are gathered as they come, for
// as long as any task may still give one.
class Flood {
public:
    explicit Flood(shell::AppHandle& app) : app_(app), gathered_(std::make_shared<Gathered>()) {}

    void call(const std::string& name, const json& arguments) {
        shell::Invocation invocation{name, arguments, shell::Responder([gathered = gathered_](shell::Answer answer) {
                                         std::lock_guard lock(gathered->mutex);
                                         gathered->answers.push_back(json::parse(answer.json));
                                         gathered->arrived.notify_all();
                                     }),
                                     &app_};
        ASSERT_TRUE(dispatch_command(invocation));
    }

    // The answers once `count` have come, or what came within a minute.
    std::vector<json> wait_for(std::size_t count) {
        std::unique_lock lock(gathered_->mutex);
        gathered_->arrived.wait_for(lock, std::chrono::minutes(1), [&] { return gathered_->answers.size() >= count; });
        return gathered_->answers;
    }

private:
    struct Gathered {
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<json> answers;
    };
    shell::AppHandle& app_;
    std::shared_ptr<Gathered> gathered_;
};

class TaskLimitTest : public EngineFixture {
protected:
    void SetUp() override {
        if (!TaskLimit::enter(1000)) GTEST_SKIP() << "no pids cgroup can be made here (cgroups v1 or v2, as root)";
        EngineFixture::SetUp();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        if (limit_group_) {
            EXPECT_FALSE(fs::exists(*limit_group_)) << "the test's cgroup outlived it";
        }
    }
    // Enters the limit, and notes its group, which must be gone after the test.
    std::unique_ptr<TaskLimit> enter_limit(std::optional<int> spare) {
        auto limit = TaskLimit::enter(spare);
        if (limit) limit_group_ = limit->group();
        return limit;
    }

private:
    std::optional<fs::path> limit_group_;
};

// Every worker that the pool may have, started and left idle: a later task needs no new thread.
void start_every_worker(shell::AppHandle& app) {
    // Shared with the workers, which may still be waking from it once this returns.
    const auto all_running = std::make_shared<std::latch>(TaskPool::default_max_workers);
    for (std::size_t i = 0; i < TaskPool::default_max_workers; ++i) {
        ASSERT_TRUE(app.spawn([all_running] { all_running->arrive_and_wait(); }));
    }
    all_running->wait();
}

const json refused = "Trop de tâches en cours : réessayez dans un instant.";

// Calls stuck behind engines that answer nothing hold no thread: with every worker already there and
// no room for one more, they all wait in their slots' queues while other calls are answered, and none is
// refused; a profile whose slot has no thread yet gets none, and each of its calls is refused.
TEST_F(TaskLimitTest, CallsWaitingOnEnginesNeedNoThreadAndCallsThatNeedOneAreRefused) {
    constexpr int profiles = 20;
    constexpr int calls_per_profile = 15;
    const auto profile = [](const char* kind, int i) { return std::string(kind) + "-" + std::to_string(i); };
    const fs::path deaf = root() / "deaf";
    use_engine({{"deafOnce", deaf.string()}});
    std::vector<pid_t> engines;
    for (int i = 0; i < profiles; ++i) {
        call_ok("runtime_action", {{"action", "status"}, {"botId", profile("deaf", i)}});
        const auto engine = engine_in_slot(profile("deaf", i));
        ASSERT_TRUE(engine);
        engines.push_back(*engine);
    }
    write_file(deaf, "");  // every request from now on waits for its deadline, holding its slot
    start_every_worker(app_);
    const json guild_data = {{"action", "guildData"}, {"guildId", "300000000000000001"}};
    const std::string not_running = "Démarrez le bot avant de configurer ses serveurs.";
    {
        const auto limit = enter_limit(std::nullopt);
        ASSERT_TRUE(limit);
        ASSERT_FALSE(can_start_a_thread());
        Flood waiting(app_);
        Flood threadless(app_);
        for (int n = 0; n < calls_per_profile; ++n) {
            for (int i = 0; i < profiles; ++i) {
                waiting.call("engine_request", {{"payload", guild_data}, {"botId", profile("deaf", i)}});
                threadless.call("engine_request", {{"payload", guild_data}, {"botId", profile("fresh", i)}});
            }
        }
        const auto refusals = threadless.wait_for(profiles * calls_per_profile);
        EXPECT_EQ(std::count(refusals.begin(), refusals.end(), refused), profiles * calls_per_profile);
        EXPECT_TRUE(call_ok("list_bots", json::object()).is_array()) << "while the calls wait";
        EXPECT_TRUE(waiting.wait_for(0).empty()) << "the calls wait for their engines";

        for (const pid_t engine : engines) ::kill(engine, SIGKILL);  // each request under way fails
        const auto answers = waiting.wait_for(profiles * calls_per_profile);
        ASSERT_EQ(answers.size(), static_cast<std::size_t>(profiles * calls_per_profile));
        EXPECT_EQ(std::count(answers.begin(), answers.end(), json(engine_messages::quit_before_reply)), profiles);
        EXPECT_EQ(std::count(answers.begin(), answers.end(), json(not_running)), profiles * (calls_per_profile - 1));
    }
    // Once threads can start again, the slot that had none gets its own.
    EXPECT_EQ(call_error("engine_request", {{"payload", guild_data}, {"botId", profile("fresh", 0)}}), not_running);
}

// Each call that reads or writes a token. While the keyring has no thread of its own yet, a call finds
// none when the system has no room for one: each is refused, and answered once threads can start
// again. Later, with the keyring's thread running and room for a few threads, a call is refused only
// when its own worker finds none; the others get their answers.
TEST_F(TaskLimitTest, AKeyringCallThatFindsNoThreadIsTheRefusalOfItsCall) {
    const json config = {{"applicationId", "123456789012345678"}, {"guildId", ""}, {"minimizeToTray", true}};
    const json preferences = {
        {"language", "fr"}, {"minimizeToTray", true}, {"startWithWindows", false}, {"autoStartBot", true}};
    struct Case {
        const char* name;
        json arguments;
        json answer;
    };
    const Case cases[] = {
        {"save_config", {{"config", config}, {"token", "token-for-the-tests-0123456789"}}, nullptr},
        {"load_config",
         json::object(),
         {{"config",
           {{"applicationId", "123456789012345678"},
            {"guildId", ""},
            {"memberEvents", false},
            {"minimizeToTray", true}}},
          {"tokenSaved", true}}},
        {"save_preferences", {{"preferences", preferences}}, preferences},
    };
    // The automatic start's checks read the stored configuration before the keyring.
    execute_sql("INSERT INTO settings(key,value) VALUES('bot','" + config.dump() + "')");
    ASSERT_FALSE(engine_in_slot("legacy"));  // the slot's thread runs: a save needs only the keyring's
    start_every_worker(app_);
    constexpr int calls = 200;
    {
        const auto limit = enter_limit(std::nullopt);
        ASSERT_TRUE(limit);
        ASSERT_FALSE(can_start_a_thread());
        for (const auto& c : cases) {
            Flood flood(app_);
            for (int i = 0; i < calls; ++i) flood.call(c.name, c.arguments);
            const auto answers = flood.wait_for(calls);
            EXPECT_EQ(std::count(answers.begin(), answers.end(), refused), calls) << c.name;
        }
    }
    for (const auto& c : cases) EXPECT_EQ(call_ok(c.name, c.arguments), c.answer) << c.name;
    {
        const auto limit = enter_limit(4);
        ASSERT_TRUE(limit);
        for (const auto& c : cases) {
            Flood flood(app_);
            for (int i = 0; i < calls; ++i) flood.call(c.name, c.arguments);
            const auto answers = flood.wait_for(calls);
            ASSERT_EQ(answers.size(), static_cast<std::size_t>(calls)) << c.name;
            for (const auto& answer : answers) {
                if (answer != refused) {
                    EXPECT_EQ(answer, c.answer) << c.name;
                }
            }
        }
    }
    for (const auto& c : cases) EXPECT_EQ(call_ok(c.name, c.arguments), c.answer) << c.name << ", afterwards";
}

}  // namespace
}  // namespace vorlane::testing
