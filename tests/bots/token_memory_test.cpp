// No copy of a bot token outlives its use in this process's memory: every buffer that held one is
// overwritten before it is released.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <future>
#include <string_view>

#include "app/dispatcher.hpp"
#include "bots/auto_start.hpp"
#include "engine_fixture.hpp"
#include "shell/page_call.hpp"
#include "support/heap_scan.hpp"

namespace vorlane {
namespace {

class TokenMemory : public testing::EngineFixture {};

// Sends `text` as the page's bridge does and waits for the answer.
shell::Answer call_as_page(shell::AppHandle& app, std::string_view text) {
    auto call = shell::read_page_call(text);
    EXPECT_TRUE(call) << "not a call";
    if (!call) return shell::Answer{false, "\"not a call\""};
    auto answer = std::make_shared<std::promise<shell::Answer>>();
    auto future = answer->get_future();
    shell::Invocation invocation{std::move(call->name), std::move(call->arguments),
                                 shell::Responder([answer](shell::Answer a) { answer->set_value(std::move(a)); }),
                                 &app};
    EXPECT_TRUE(dispatch_command(invocation));
    return future.get();
}

TEST_F(TokenMemory, NoCopyOfTheTokenIsLeftInTheHeapAfterASaveAndAStart) {
    use_engine({{"quiet", true}});
    // The token and the page's message live on this thread's stack, which the scan leaves out. The scan
    // looks for a part unique to this run near the token's start, so that partial copies count too; it
    // comes after the first 16 bytes, which the allocator itself overwrites in a freed block.
    char token[80];
    std::snprintf(token, sizeof token, "0123456789abcdef%08x%08lxHeapScan%s", static_cast<unsigned>(getpid()),
                  static_cast<unsigned long>(std::time(nullptr)), "abcdefghijklmnopqrstuvwxyz0123456789");
    const std::string_view marker(token + 16, 24);
    char message[512];
    std::snprintf(message, sizeof message,
                  R"({"name":"save_config","args":{"botId":"legacy","config":{"applicationId":"123456789012345678",)"
                  R"("guildId":"","minimizeToTray":true,"memberEvents":false},"token":"%s"}})",
                  token);

    const auto saved = call_as_page(app_, message);
    EXPECT_EQ(saved.json, "null");
    const auto started = call_as_page(app_, R"({"name":"runtime_action","args":{"action":"start","botId":"legacy"}})");
    EXPECT_TRUE(saved.ok && started.ok) << started.json;
    stop_all_engines(state());

    EXPECT_EQ(testing::occurrences_in_heap(marker), 0u);
}

}  // namespace
}  // namespace vorlane
