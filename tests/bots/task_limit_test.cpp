// A flood of calls held behind one engine, in a process that the system allows only so many more tasks
// (threads): the program queues or refuses them and goes on.
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "engine_fixture.hpp"
#include "support/task_limit.hpp"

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

TEST_F(TaskLimitTest, AFloodOfWaitingCallsWaitsInTheQueueOrIsRefusedAndTheProgramGoesOn) {
    constexpr int calls = 300;
    const std::string refused = "Trop de tâches en cours : réessayez dans un instant.";
    struct Case {
        const char* name;
        int spare_tasks;
        bool some_refused;
    };
    const Case cases[] = {
        {"room for fewer threads than the pool may start", 6, true},
        {"room for more threads than the pool may start", 200, false},
    };
    // Only a few calls of one profile hold workers at once: the stuck calls are spread over enough
    // profiles to need more workers than the pool has.
    constexpr int profiles = 20;
    const fs::path deaf = root() / "deaf";
    use_engine({{"deafOnce", deaf.string()}});
    for (const auto& c : cases) {
        const auto profile = [&](int i) {  // profiles of the case's own
            return "flood-" + std::to_string(c.spare_tasks) + "-" + std::to_string(i % profiles);
        };
        fs::remove(deaf);
        std::vector<pid_t> engines;
        for (int i = 0; i < profiles; ++i) {
            call_ok("runtime_action", {{"action", "status"}, {"botId", profile(i)}});
            const auto engine = engine_in_slot(profile(i));
            ASSERT_TRUE(engine) << c.name;
            engines.push_back(*engine);
        }
        write_file(deaf, "");  // every request from now on waits for its deadline, holding its slot
        Flood flood(app_);
        {
            const auto limit = enter_limit(c.spare_tasks);
            ASSERT_TRUE(limit) << c.name;
            for (int i = 0; i < calls; ++i) {
                flood.call("engine_request", {{"payload", {{"action", "guildData"}, {"guildId", "300000000000000001"}}},
                                              {"botId", profile(i)}});
            }
            for (const pid_t engine : engines) ::kill(engine, SIGKILL);  // each request holding a slot fails
            const auto answers = flood.wait_for(calls);
            ASSERT_EQ(answers.size(), static_cast<std::size_t>(calls)) << c.name;
            const auto refusals = std::count(answers.begin(), answers.end(), json(refused));
            EXPECT_EQ(refusals > 0, c.some_refused) << c.name << ": " << refusals << " refused";
            EXPECT_LT(refusals, calls) << c.name;
        }
        EXPECT_TRUE(call_ok("list_bots", json::object()).is_array()) << c.name;
    }
}

// Each call that reads or writes a token, with the answer it gives when its keyring call runs.
TEST_F(TaskLimitTest, AKeyringCallThatFindsNoThreadIsTheRefusalOfItsCall) {
    const std::string refused = "Trop de tâches en cours : réessayez dans un instant.";
    const json config = {{"applicationId", "123456789012345678"}, {"guildId", ""}, {"minimizeToTray", true}};
    call_ok("save_config", {{"config", config}, {"token", "token-for-the-tests-0123456789"}});
    struct Case {
        const char* name;
        json arguments;
        json answer;
    };
    const Case cases[] = {
        {"load_config",
         json::object(),
         {{"config", call_ok("load_config", json::object())["config"]}, {"tokenSaved", true}}},
        {"save_config", {{"config", config}, {"token", "token-for-the-tests-0123456789"}}, nullptr},
        {"save_preferences",
         {{"preferences",
           {{"language", "fr"}, {"minimizeToTray", true}, {"startWithWindows", false}, {"autoStartBot", true}}}},
         {{"language", "fr"}, {"minimizeToTray", true}, {"startWithWindows", false}, {"autoStartBot", true}}},
    };
    // Room for a few threads: the keyring calls of the last calls to start find none. Room for none:
    // each call finds none, for its worker or for its keyring call.
    const std::optional<int> rooms[] = {4, std::nullopt};
    constexpr int calls = 200;
    for (const auto& c : cases) {
        for (const auto room : rooms) {
            EXPECT_EQ(call_ok(c.name, c.arguments), c.answer) << c.name;
            Flood flood(app_);
            const auto limit = enter_limit(room);
            ASSERT_TRUE(limit) << c.name;
            EXPECT_EQ(can_start_a_thread(), room.has_value()) << c.name;
            for (int i = 0; i < calls; ++i) flood.call(c.name, c.arguments);
            const auto answers = flood.wait_for(calls);
            ASSERT_EQ(answers.size(), static_cast<std::size_t>(calls)) << c.name;
            const auto refusals = std::count(answers.begin(), answers.end(), json(refused));
            if (!room) {
                EXPECT_EQ(refusals, calls) << c.name;
            }
            for (const auto& answer : answers) {
                if (answer != json(refused)) {
                    EXPECT_EQ(answer, c.answer) << c.name;
                }
            }
        }
        EXPECT_EQ(call_ok(c.name, c.arguments), c.answer) << c.name << ", once threads can start again";
    }
}

}  // namespace
}  // namespace vorlane::testing
