// The real engine, connected to the loopback stand-in for Discord, holds lists as large as it accepts,
// and the exchange reads each of them whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "bots/engine_exchange.hpp"
#include "bots/engine_process.hpp"
#include "core/state.hpp"
#include "settings/settings_db.hpp"
#include "support/sqlite.hpp"
#include "support/temp_folder.hpp"

// Declared here so posix_spawn can pass the test's own environment to the Node.js child.
extern char** environ;

namespace vorlane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The exact error text the engine gives once a guild's commands reach their size cap;
// fill_until_refused compares the refusing reply's "error" field to it character for character.
constexpr const char* commands_full =
    "Enregistrement impossible : les commandes de ce serveur atteignent la taille maximale. Allégez une commande "
    "existante, puis réessayez.";
// The matching refusal for reusable blocks, checked the same way by the second test.
constexpr const char* blocks_full =
    "Enregistrement impossible : les blocs réutilisables de ce serveur atteignent la taille maximale. Allégez un bloc "
    "existant, puis réessayez.";

// discord_standin_process.mjs run by the shipped Node.js runtime, until the test lets it go.
class DiscordStandIn {
public:
    // Spawns Node.js on the script with its stdin fed from `input` and its stdout going into
    // `output`, then reads the child's first line. The pipes are made close-on-exec so that only
    // the two duplicated ends reach the child. Any engine launched later cannot inherit the write
    // end of the child's stdin, so closing it in the destructor is what ends that input.
    DiscordStandIn() {
        int input[2];
        int output[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::string node = VORLANE_TEST_NODE, script = VORLANE_DISCORD_STANDIN;
        char* argv[] = {const_cast<char*>(node.c_str()), const_cast<char*>(script.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, node.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        // The write end stays open for the object's lifetime: the child's stdin reaches
        // end-of-file only when the destructor closes it.
        input_ = input[1];
        // Reads one byte at a time up to the first newline, so nothing past the child's first line
        // is consumed. The output pipe is then closed, and only that line is kept.
        std::string line;
        char byte = 0;
        while (::read(output[0], &byte, 1) == 1 && byte != '\n') line += byte;
        ::close(output[0]);
        // Parsing without exceptions: an empty or malformed line yields a discarded value rather
        // than an object, which SetUp's is_object check reports as a failed start.
        info = json::parse(line, nullptr, false);
    }
    // Closes stdin first and then reaps the child; waiting before the close would leave the child
    // with its input still open.
    ~DiscordStandIn() {
        ::close(input_);
        ::waitpid(pid_, nullptr, 0);
    }
    // Copying is disabled because the object owns a child pid and a pipe end, which a copy would
    // close and wait on a second time.
    DiscordStandIn(const DiscordStandIn&) = delete;
    DiscordStandIn& operator=(const DiscordStandIn&) = delete;

    json info;

private:
    pid_t pid_ = 0;
    int input_ = -1;
};

// Records a test failure naming the action and the exchange's message, then returns a null json so
// callers can still index the result and fail on their own checks instead of stopping.
json reply_of(EngineProcess& engine, const json& request) {
    auto reply = send_engine_request(engine, request);
    EXPECT_TRUE(reply.ok()) << request.value("action", "") << ": " << reply.message().value_or("");
    return reply.ok() ? *reply : json();
}

// A slash command of message blocks, as large as a save request may be.
json largest_command(int number, const std::string& guild_id) {
    // Starts as a slash trigger node with no edges; the loop below appends message blocks to it.
    json document = {
        {"schemaVersion", 1},
        {"name", "c" + std::to_string(number)},
        {"description", "Commande volumineuse"},
        {"nodes",
         {{{"id", "trigger"},
           {"position", {{"x", 80}, {"y", 150}}},
           {"kind", "slash"},
           {"data",
            {{"allowedRoles", json::array()},
             {"allowedChannels", json::array()},
             {"permissions", "0"},
             {"cooldown", 5},
             {"ephemeral", true}}}}}},
        {"edges", json::array()},
    };
    // Rebuilds the full save request from the document as it stands, so the size checked is that
    // of the request actually sent.
    const auto request = [&] { return json{{"action", "saveWorkflow"}, {"guildId", guild_id}, {"draft", document}}; };
    // Each pass chains one more message block after the previous one, holding 1800 copies of a
    // letter chosen by `number` (0 gives 'a', 27 gives 'b'). The first block whose request exceeds
    // 262 144 − 128 bytes is removed along with its edge. The document returned is therefore the
    // largest that fits, leaving 128 bytes for a composition's name.
    for (int block = 0;; ++block) {
        const std::string id = "m" + std::to_string(block);
        const std::string previous = block == 0 ? "trigger" : "m" + std::to_string(block - 1);
        document["nodes"].push_back({{"id", id},
                                     {"position", {{"x", 380 + block}, {"y", 150}}},
                                     {"kind", "message"},
                                     {"data", {{"text", std::string(1800, static_cast<char>('a' + number % 26))}}}});
        document["edges"].push_back({{"id", "e" + id}, {"source", previous}, {"target", id}, {"branch", "next"}});
        if (compact_json(request()).size() > 262'144 - 128) {  // room for a block's name instead
            document["nodes"].erase(document["nodes"].size() - 1);
            document["edges"].erase(document["edges"].size() - 1);
            return document;
        }
    }
}

// Member order matters: discord_ is built first, so its child runs before SetUp, and it is
// destroyed last, after TearDown has killed the engine.
class EngineReplyBound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(discord_.info.is_object()) << "the stand-in did not start";
        const auto data_dir = root_.path() / "data";
        fs::create_directories(data_dir);
        auto settings = open_settings_database(data_dir);
        ASSERT_TRUE(settings.ok());
        // The build's own tree: resources/engine.cjs beside resources/runtime/node.
        state_ = std::make_shared<State>(VORLANE_BUILD_TREE, data_dir / "engine.db", std::move(*settings));
        for (const auto& [name, value] : discord_.info["environment"].items()) {
            setenv(name.c_str(), value.get<std::string>().c_str(), 1);
        }
        auto launched = launch_engine(*state_);
        ASSERT_TRUE(launched.ok()) << launched.message().value_or("");
        engine_ = std::move(*launched);
        const json start = {{"action", "start"},
                            {"token", discord_.info["token"]},
                            {"applicationId", discord_.info["applicationId"]},
                            {"memberEvents", false}};
        ASSERT_EQ(reply_of(*engine_, start)["ok"], true);
        const auto until = std::chrono::steady_clock::now() + 120s;
        while (reply_of(*engine_, {{"action", "status"}})["data"]["status"] != "connected") {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the bot never connected";
            std::this_thread::sleep_for(100ms);
        }
    }
    // Kills the engine only if SetUp got as far as launching one.
    void TearDown() override {
        if (engine_) kill_engine(std::move(engine_));
    }

    // Saves with `request(n)` for n = 0, 1, … until the engine refuses; gives how many were saved.
    template <class Request>
    int fill_until_refused(const Request& request, const char* refusal) {
        // Saves request(0), request(1), … and returns at the first refusal, whose error must be
        // `refusal`. If saves 0 through 11 succeed and 12 is refused, it returns 12. After 2000
        // successes without a refusal, it reports a failure instead.
        for (int saved = 0; saved < 2000; ++saved) {
            const auto reply = reply_of(*engine_, request(saved));
            if (reply.value("ok", false)) continue;
            EXPECT_EQ(reply.value("error", ""), refusal);
            return saved;
        }
        ADD_FAILURE() << "the engine never refused a save";
        return 0;
    }

    // The list, read through the exchange: its length in records and in bytes of its line.
    std::pair<std::size_t, std::size_t> list(const std::string& action) {
        const auto reply = reply_of(*engine_, {{"action", action}, {"guildId", guild()}});
        EXPECT_EQ(reply.value("ok", false), true) << reply.dump().substr(0, 200);
        // A failed reply has no "result", so it yields zeros instead of indexing a missing field.
        if (!reply.contains("result")) return {0, 0};
        return {reply["result"].size(), compact_json(reply).size() + 1};
    }

    std::string guild() const { return discord_.info["guildId"]; }

    DiscordStandIn discord_;
    TempFolder root_;
    std::shared_ptr<State> state_;
    std::unique_ptr<EngineProcess> engine_;
};

// With drafts alone, the list must exceed half the line bound less 1/64 of it. Copying every draft
// into its published column roughly doubles each record. The same list must then land within 1/32
// of the bound without passing it, and still hold every record.
TEST_F(EngineReplyBound, TheLargestListOfCommandsTheEngineAcceptsIsReadWhole) {
    const int saved = fill_until_refused(
        [&](int n) {
            return json{{"action", "saveWorkflow"}, {"guildId", guild()}, {"draft", largest_command(n, guild())}};
        },
        commands_full);
    ASSERT_GT(saved, 0);
    auto [records, bytes] = list("listWorkflows");
    EXPECT_EQ(records, static_cast<std::size_t>(saved));
    EXPECT_GT(bytes, reply_line_max_bytes / 2 - reply_line_max_bytes / 64) << "drafts alone fill half the bound";

    // Every command published as it stands: the engine's list is as large as it can be.
    {
        auto db = sqlite::Connection::open(state_->engine_db_path.string(), SQLITE_OPEN_READWRITE, 5000);
        ASSERT_TRUE(db.ok());
        // Copies every draft and its revision into the published columns, so each command holds
        // both.
        ASSERT_TRUE(db->execute("UPDATE workflows SET published = draft, published_revision = revision").ok());
    }
    std::tie(records, bytes) = list("listWorkflows");
    EXPECT_EQ(records, static_cast<std::size_t>(saved));
    EXPECT_GT(bytes, reply_line_max_bytes - reply_line_max_bytes / 32);
    EXPECT_LE(bytes, reply_line_max_bytes);
}

// Blocks need no publishing step: the list of the largest set accepted must land within 1/32 of
// the line bound without exceeding it.
TEST_F(EngineReplyBound, TheLargestListOfReusableBlocksTheEngineAcceptsIsReadWhole) {
    const int saved = fill_until_refused(
        [&](int n) {
            return json{{"action", "saveComposition"},
                        {"guildId", guild()},
                        {"name", "Bloc " + std::to_string(n)},
                        {"document", largest_command(n, guild())}};
        },
        blocks_full);
    ASSERT_GT(saved, 0);
    const auto [records, bytes] = list("listCompositions");
    EXPECT_EQ(records, static_cast<std::size_t>(saved));
    EXPECT_GT(bytes, reply_line_max_bytes - reply_line_max_bytes / 32);
    EXPECT_LE(bytes, reply_line_max_bytes);
}

}  // namespace
}  // namespace vorlane::testing
