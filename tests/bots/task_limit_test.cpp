// A flood of calls held behind one engine, in a process that the system allows only so many more tasks
// (threads): the program queues or refuses them and goes on.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "engine_fixture.hpp"

namespace vorlane::testing {
namespace {

namespace fs = std::filesystem;

bool write_text(const fs::path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

// Where the pids controller is mounted, and this process's group in it.
struct PidsHierarchy {
    fs::path root;
    std::string own_group;
};

// The pids controller of cgroups v1 (its own hierarchy) or v2 (the unified one, its root group).
std::optional<PidsHierarchy> pids_hierarchy() {
    std::ifstream lines("/proc/self/cgroup");
    std::optional<std::string> v1, v2;
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const auto controllers = line.substr(first + 1, second - first - 1);
        if (controllers == "pids") v1 = line.substr(second + 1);
        if (controllers.empty()) v2 = line.substr(second + 1);
    }
    if (v1 && fs::exists("/sys/fs/cgroup/pids/cgroup.procs")) return PidsHierarchy{"/sys/fs/cgroup/pids", *v1};
    if (v2 && read_file("/sys/fs/cgroup/cgroup.controllers").find("pids") != std::string::npos &&
        write_text("/sys/fs/cgroup/cgroup.subtree_control", "+pids")) {
        return PidsHierarchy{"/sys/fs/cgroup", *v2};
    }
    return std::nullopt;
}

// This process in a pids group of its own that allows `spare` tasks more than it has now; back in its
// own group, and the new one removed, when this goes away.
class TaskLimit {
public:
    static std::unique_ptr<TaskLimit> enter(int spare) {
        auto hierarchy = pids_hierarchy();
        if (!hierarchy) return nullptr;
        const fs::path group = hierarchy->root / ("vorlane-task-limit-" + std::to_string(::getpid()));
        std::error_code error;
        if (!fs::create_directory(group, error)) return nullptr;
        auto limit = std::unique_ptr<TaskLimit>(new TaskLimit(*hierarchy, group));
        if (!write_text(group / "pids.max", "max") || !write_text(group / "cgroup.procs", std::to_string(::getpid()))) {
            return nullptr;
        }
        const int current = std::stoi(read_file(group / "pids.current"));
        if (!write_text(group / "pids.max", std::to_string(current + spare))) return nullptr;
        return limit;
    }
    ~TaskLimit() {
        write_text(hierarchy_.root / hierarchy_.own_group.substr(1) / "cgroup.procs", std::to_string(::getpid()));
        ::rmdir(group_.c_str());
    }
    TaskLimit(const TaskLimit&) = delete;
    TaskLimit& operator=(const TaskLimit&) = delete;

private:
    TaskLimit(PidsHierarchy hierarchy, fs::path group) : hierarchy_(std::move(hierarchy)), group_(std::move(group)) {}

    PidsHierarchy hierarchy_;
    fs::path group_;
};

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

using TaskLimitTest = EngineFixture;

TEST_F(TaskLimitTest, AFloodOfWaitingCallsWaitsInTheQueueOrIsRefusedAndTheProgramGoesOn) {
    if (!TaskLimit::enter(1000)) GTEST_SKIP() << "no pids cgroup can be made here (cgroups v1 or v2, as root)";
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
            const auto limit = TaskLimit::enter(c.spare_tasks);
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
    if (!TaskLimit::enter(1000)) GTEST_SKIP() << "no pids cgroup can be made here (cgroups v1 or v2, as root)";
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
    constexpr int calls = 200;
    for (const auto& c : cases) {
        EXPECT_EQ(call_ok(c.name, c.arguments), c.answer) << c.name;
        Flood flood(app_);
        {
            // Room for a few workers at most: the keyring calls of the last ones to start find none.
            const auto limit = TaskLimit::enter(4);
            ASSERT_TRUE(limit) << c.name;
            for (int i = 0; i < calls; ++i) flood.call(c.name, c.arguments);
            const auto answers = flood.wait_for(calls);
            ASSERT_EQ(answers.size(), static_cast<std::size_t>(calls)) << c.name;
            for (const auto& answer : answers) {
                if (answer != json(refused)) {
                    EXPECT_EQ(answer, c.answer) << c.name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vorlane::testing
