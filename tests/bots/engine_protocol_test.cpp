// The engine process and the line exchange, driven against the fake engine.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdint>

#include <future>
#include <thread>

#include "bots/engine_exchange.hpp"
#include "bots/engine_process.hpp"
#include "bots/engine_slot.hpp"
#include "bots/messages.hpp"
#include "engine_fixture.hpp"
#include "support/temp_folder.hpp"

namespace vorlane::testing {
namespace {

using namespace std::chrono_literals;
namespace messages = engine_messages;

class EngineProtocolTest : public EngineFixture {
protected:
    // A failed launch is recorded as a non-fatal failure carrying the launch message, and the
    // caller gets nullptr.
    std::unique_ptr<EngineProcess> launch() {
        auto engine = launch_engine(state());
        EXPECT_TRUE(engine.ok()) << engine.message().value_or("");
        return engine.ok() ? std::move(*engine) : nullptr;
    }
};

std::string message_of(const Result<json>& reply) {
    // A failed result gives its message. A success gives "(reply …)", so comparing it against an
    // expected refusal message shows what actually came back.
    return reply.message().value_or(reply.ok() ? "(reply " + reply->dump() + ")" : "");
}

std::string message_of(const Result<std::string>& reply) {
    return reply.message().value_or(reply.ok() ? "(reply " + *reply + ")" : "");
}

TEST_F(EngineProtocolTest, RequestGoesOutAsOneCompactLineWithSortedKeys) {
    auto engine = launch();
    json request = json::object();
    request["zeta"] = 1;
    request["action"] = "echo";
    request["text"] = "line one\nline two\x01";
    request["label"] = "café ☕";
    request["nested"] = {{"b", true}, {"a", nullptr}};
    auto reply = send_engine_request(*engine, request);
    ASSERT_TRUE(reply.ok()) << reply.message().value_or("");
    EXPECT_EQ((*reply)["received"],
              "{\"action\":\"echo\",\"label\":\"café ☕\",\"nested\":{\"a\":null,\"b\":true},"
              "\"text\":\"line one\\nline two\\u0001\",\"zeta\":1}");
}

TEST_F(EngineProtocolTest, EngineGetsItsArgumentsAndAFilteredEnvironment) {
    // Set before the launch so the engine could inherit them, and unset right after it so that no
    // later test sees them.
    setenv("NODE_OPTIONS", "--this-option-does-not-exist", 1);
    setenv("NODE_PATH", "/nowhere", 1);
    setenv("ELECTRON_RUN_AS_NODE", "1", 1);
    setenv("node_lower_kept", "1", 1);
    setenv("ELECTRON_RUN_AS_NODE_KEPT", "1", 1);
    auto engine = launch();
    for (const char* name :
         {"NODE_OPTIONS", "NODE_PATH", "ELECTRON_RUN_AS_NODE", "node_lower_kept", "ELECTRON_RUN_AS_NODE_KEPT"}) {
        unsetenv(name);
    }
    auto reply = send_engine_request(*engine, {{"action", "inspect"}});
    ASSERT_TRUE(reply.ok()) << reply.message().value_or("");
    const auto& result = (*reply)["result"];
    // The engine starts with the script path, "--restricted" and the engine database path as its
    // arguments.
    EXPECT_EQ(result["argv"], json::array({(root() / "resources" / "engine.cjs").string(), "--restricted",
                                           (root() / "data" / "engine.db").string()}));
    const auto env = result["env"].get<std::vector<std::string>>();
    const auto has = [&](const std::string& name) { return std::find(env.begin(), env.end(), name) != env.end(); };
    EXPECT_FALSE(has("NODE_OPTIONS"));
    EXPECT_FALSE(has("NODE_PATH"));
    EXPECT_FALSE(has("ELECTRON_RUN_AS_NODE"));
    EXPECT_TRUE(has("node_lower_kept"));
    EXPECT_TRUE(has("ELECTRON_RUN_AS_NODE_KEPT"));
}

// The name is the text before the first '='. It is dropped when it starts with the uppercase
// "NODE_" or equals ELECTRON_RUN_AS_NODE exactly. Lower or mixed case, "NODE" alone, "NODEFOO", a
// longer ELECTRON name and a prefix before NODE_ are all kept. An '=' inside the value ("/a=b")
// does not move the split.
TEST(EngineEnvironment, RemovesExactlyTheNodeVariables) {
    struct Case {
        const char* entry;
        bool kept;
    };
    const Case cases[] = {
        {"NODE_OPTIONS=--inspect", false},
        {"NODE_=x", false},
        {"NODE_EXTRA_CA_CERTS=/a=b", false},
        {"ELECTRON_RUN_AS_NODE=1", false},
        {"ELECTRON_RUN_AS_NODE=", false},
        {"node_options=x", true},
        {"Node_Options=x", true},
        {"NODEFOO=x", true},
        {"NODE=x", true},
        {"ELECTRON_RUN_AS_NODE_X=1", true},
        {"XNODE_A=1", true},
        {"PATH=/usr/bin", true},
        {"EMPTY=", true},
    };
    for (const auto& c : cases) {
        // Built like environ: a pointer array closed by nullptr, holding one entry per case.
        char* environment[] = {const_cast<char*>(c.entry), nullptr};
        const auto kept = engine_environment(environment);
        EXPECT_EQ(kept.size() == 1, c.kept) << c.entry;
        if (c.kept && kept.size() == 1) {
            EXPECT_EQ(kept[0], c.entry);
        }
    }
}

TEST_F(EngineProtocolTest, RepliesOfEveryShape) {
    auto engine = launch();
    struct Case {
        json request;
        std::optional<json> reply;  // nothing: refused with `message`
        const char* message = "";
    };
    // A CRLF ending and a bare number are accepted as replies. A blank line, a byte-order mark, a
    // log line and a NUL after the value are invalid replies. Bad UTF-8 gets the separate
    // unreadable message. Nesting 128 deep is accepted and 129 is refused. A 50 ms delay is still
    // within the default deadline.
    const Case cases[] = {
        {{{"action", "crlf"}}, json{{"ok", true}}},
        {{{"action", "number"}}, json(42)},
        {{{"action", "blank"}}, std::nullopt, messages::invalid_reply},
        {{{"action", "byteOrderMark"}}, std::nullopt, messages::invalid_reply},
        {{{"action", "logLine"}}, std::nullopt, messages::invalid_reply},
        {{{"action", "nulAfterValue"}}, std::nullopt, messages::invalid_reply},
        {{{"action", "badUtf8"}}, std::nullopt, messages::unreadable_reply},
        {{{"action", "nested"}, {"depth", 128}}, json::parse(std::string(128, '[') + std::string(128, ']'))},
        {{{"action", "nested"}, {"depth", 129}}, std::nullopt, messages::invalid_reply},
        {{{"action", "late"}, {"delayMs", 50}}, json{{"ok", true}, {"late", true}}},
    };
    for (const auto& c : cases) {
        // Each case is sent twice on the same engine, once parsed and once as text, so every
        // refusal must leave the engine able to answer the next request.
        auto reply = send_engine_request(*engine, c.request);
        // A reply handed on as its text is taken or refused alike.
        auto text = send_engine_request_for_text(*engine, c.request);
        if (c.reply) {
            ASSERT_TRUE(reply.ok()) << c.request << ": " << reply.message().value_or("");
            EXPECT_EQ(*reply, *c.reply) << c.request;
            ASSERT_TRUE(text.ok()) << c.request << ": " << text.message().value_or("");
            EXPECT_EQ(json::parse(*text), *c.reply) << c.request;
        } else {
            EXPECT_EQ(message_of(reply), c.message) << c.request;
            EXPECT_EQ(message_of(text), c.message) << c.request;
        }
    }
}

TEST_F(EngineProtocolTest, ReplyLongerThanTheBufferIsReadWhole) {
    auto engine = launch();
    // The 100,000-character reply is longer than the reader's buffer.
    auto reply = send_engine_request(*engine, {{"action", "long"}, {"size", 100'000}});
    ASSERT_TRUE(reply.ok()) << reply.message().value_or("");
    EXPECT_EQ((*reply)["result"].get<std::string>().size(), 100'000u);
    auto next = send_engine_request(*engine, {{"action", "echo"}});
    ASSERT_TRUE(next.ok()) << next.message().value_or("");
    // The next reply is exactly its own echo, so no tail of the long line was left over to be read
    // as the next reply.
    EXPECT_EQ((*next)["received"], "{\"action\":\"echo\"}");
    EXPECT_TRUE(engine->in_step());
}

// The first of two lines answers its request; the second, which no request asked for, is never taken
// for the next request's reply: that request is not sent, and the engine is out of step.
TEST_F(EngineProtocolTest, ALineThatNoRequestAskedForAnswersNothing) {
    const auto log = root() / "engine-log.txt";
    use_engine({{"log", log.string()}});
    auto engine = launch();
    auto first = send_engine_request(*engine, {{"action", "twoLines"}});
    ASSERT_TRUE(first.ok()) << first.message().value_or("");
    EXPECT_EQ(*first, json({{"n", 1}}));
    EXPECT_TRUE(engine->in_step());
    EXPECT_EQ(message_of(send_engine_request(*engine, {{"action", "echo"}})), messages::invalid_reply);
    EXPECT_FALSE(engine->in_step());
    // The engine's log holds only the twoLines request, showing the echo request was never
    // written.
    EXPECT_EQ(read_file(log), "twoLines -\n");
}

TEST_F(EngineProtocolTest, EngineThatEndsAnswersWithTheExitMessages) {
    auto quits = launch();
    EXPECT_EQ(message_of(send_engine_request(*quits, {{"action", "exit"}})), messages::quit_before_reply);
    const auto after_exit = message_of(send_engine_request(*quits, {{"action", "status"}}));
    // Which message comes back depends on whether the first exit has already been noticed, so
    // either one is accepted.
    EXPECT_TRUE(after_exit == messages::stopped || after_exit == messages::quit_before_reply) << after_exit;
    kill_engine(std::move(quits));  // an engine that has already ended neither fails nor hangs

    auto partial = launch();
    auto reply = send_engine_request(*partial, {{"action", "partialThenClose"}});
    ASSERT_TRUE(reply.ok()) << reply.message().value_or("");
    // A last line that ends without a newline because the engine closed its output is still taken
    // as the reply.
    EXPECT_EQ(*reply, json({{"partial", true}}));
}

TEST_F(EngineProtocolTest, DeadlineCoversTheReadAndTheWrite) {
    auto silent = launch();
    EXPECT_EQ(message_of(send_engine_request(*silent, {{"action", "silent"}}, 200ms)), messages::timed_out);

    use_engine({{"paused", true}});
    auto deaf = launch();
    // The engine is paused, and this 4 MiB request is bigger than a pipe holds, so the write
    // itself blocks. The 200 ms deadline must cut the write short, not just the read.
    const json large = {{"action", "echo"}, {"text", std::string(4 << 20, 'a')}};
    EXPECT_EQ(message_of(send_engine_request(*deaf, large, 200ms)), messages::timed_out);
}

TEST_F(EngineProtocolTest, ReplyLineThatNeverEndsIsRefusedPastItsSizeBound) {
    auto endless = launch();
    // A line that never ends is refused once it passes the size bound, as unreadable rather than
    // timed out.
    EXPECT_EQ(message_of(send_engine_request(*endless, {{"action", "endless"}})), messages::unreadable_reply);
}

// /dev/zero is output that is always there and never ends its line, as fast as reads go.
TEST(LineReader, OutputThatIsAlwaysThereStillMeetsTheDeadlineAndTheSizeBound) {
    LineReader endless(UniqueFd(::open("/dev/zero", O_RDONLY | O_CLOEXEC)));
    std::string line;
    // A deadline of 0 ms has already passed, so the read reports timed_out even though data is
    // always there and the bound is SIZE_MAX.
    EXPECT_EQ(endless.read_line(line, Deadline(0ms), SIZE_MAX), LineReader::Outcome::timed_out);
    // With time to spare, the 100,000-byte bound trips, and the partial line is kept within it.
    EXPECT_EQ(endless.read_line(line, Deadline(60s), 100'000), LineReader::Outcome::too_long);
    EXPECT_LE(line.size(), 100'000u);
}

TEST_F(EngineProtocolTest, RequestThatCannotBeWrittenIsRefusedBeforeAnythingIsSent) {
    auto engine = launch();
    // A "\xff" byte cannot be written as JSON text, so the request is refused before any byte goes
    // out.
    EXPECT_EQ(message_of(send_engine_request(*engine, {{"action", "echo"}, {"text", "\xff"}})),
              messages::invalid_request);
    // Because nothing was sent, the engine stays in step and the next echo gets its own reply.
    auto reply = send_engine_request(*engine, {{"action", "echo"}});
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ((*reply)["received"], "{\"action\":\"echo\"}");
}

TEST_F(EngineProtocolTest, KilledOrReleasedEnginesLeaveTheProcessTable) {
    auto killed = launch();
    auto released = launch();
    const pid_t killed_pid = killed->pid();
    const pid_t released_pid = released->pid();
    ASSERT_TRUE(process_exists(killed_pid) && process_exists(released_pid));
    // Both killing and simply destroying an engine end its process. process_exists counts a zombie
    // as gone.
    kill_engine(std::move(killed));
    released.reset();
    EXPECT_FALSE(process_exists(killed_pid));
    EXPECT_FALSE(process_exists(released_pid));
}

TEST_F(EngineProtocolTest, LaunchFailsWithoutTheRuntimeAndOnceTheExitHasBegun) {
    TempFolder empty;
    auto settings = open_settings_database(empty.path());
    ASSERT_TRUE(settings.ok());
    // This State's folder has no resources/runtime/node, so the launch cannot find the runtime.
    const State elsewhere(empty.path(), empty / "engine.db", std::move(*settings));
    auto missing = launch_engine(elsewhere);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), messages::cannot_launch);

    // Once the exit has begun, launching is refused with the same message.
    state().exit_begun.raise();
    auto refused = launch_engine(state());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), messages::cannot_launch);
    // Neither refused launch left a process of this fixture's script behind.
    EXPECT_TRUE(live_engines().empty());
}

TEST_F(EngineProtocolTest, OneProfileServesInOrderWhileAnotherWorksInParallel) {
    // Each profile gets its own slot and its own engine.
    const auto launched = [&](EngineSlot::Turn& slot) { return slot.launch_if_empty(state()).ok(); };
    ASSERT_TRUE(on_slot<bool>("first", launched) && on_slot<bool>("second", launched));
    const pid_t stuck_pid = *engine_in_slot("first");
    const auto asking = [&](json request, std::promise<void>* started = nullptr) {
        // The async task takes copies of request and started, so each job outlives the call that
        // made it.
        return std::async(std::launch::async, [this, request, started] {
            return message_of(on_slot<Result<json>>("first", [&](EngineSlot::Turn& slot) {
                // Signalled from inside the job, proving the silent exchange has begun and owns
                // the slot before the next job is queued.
                if (started != nullptr) started->set_value();
                return slot.exchange(request, EngineSlot::AfterFailure::keep_engine);
            }));
        });
    };
    // The first profile's engine never answers; its slot stays busy with that exchange.
    std::promise<void> stuck_started;
    auto stuck = asking({{"action", "silent"}}, &stuck_started);
    stuck_started.get_future().wait();
    auto queued = asking({{"action", "echo"}, {"after", "stuck"}});
    // The second profile's slot answers at once while the first is stuck.
    auto other = on_slot<Result<json>>("second", [](EngineSlot::Turn& slot) {
        return slot.exchange({{"action", "echo"}}, EngineSlot::AfterFailure::keep_engine);
    });
    ASSERT_TRUE(other.ok()) << other.message().value_or("");
    EXPECT_EQ(stuck.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(queued.wait_for(0s), std::future_status::timeout);
    ::kill(stuck_pid, SIGKILL);
    EXPECT_EQ(stuck.get(), messages::quit_before_reply);
    const auto after = queued.get();
    // The queued job only runs now, and meets an engine that has ended; either message can come
    // back, depending on when the end is noticed.
    EXPECT_TRUE(after == messages::stopped || after == messages::quit_before_reply) << after;
}

}  // namespace
}  // namespace vorlane::testing
