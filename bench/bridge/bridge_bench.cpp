// Exchanges per second between the program and an engine that answers at once: one profile alone (asked
// of its slot, as a runtime action, and as the page calls it), then several profiles at the same time,
// then several callers sharing one profile. Every reply is checked against its request, so a lost or
// crossed reply stops the run.
// Run: build/bench_bridge [exchanges per caller, default 50000]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.hpp"
#include "bench_state.hpp"
#include "bots/auto_start.hpp"
#include "bots/engine_slot.hpp"
#include "bots/runtime_actions.hpp"
#include "core/state.hpp"
#include "settings/settings_db.hpp"
#include "shell/headless_app.hpp"
#include "support/one_answer.hpp"

namespace {

using namespace vorlane;
namespace fs = std::filesystem;

// Runs `work` as a job of the slot and waits for what it gives.
template <class Outcome>
Outcome on_slot(EngineSlot& slot, std::function<Outcome(EngineSlot::Turn&)> work) {
    return wait_for_answer<Outcome>([&](std::function<void(Outcome)> done) {
        if (!slot.submit([&work, done](EngineSlot::Turn& turn) { done(work(turn)); })) {
            std::fprintf(stderr, "the slot refused a job\n");
            std::exit(1);
        }
    });
}

// The profile's slot, with its engine launched by the slot's own thread.
std::shared_ptr<EngineSlot> running_slot(State& state, const std::string& profile) {
    auto slot = *engine_slot_for_profile(state, profile);
    auto launched = on_slot<Status>(*slot, [&](EngineSlot::Turn& turn) { return turn.launch_if_empty(state); });
    if (!launched) {
        std::fprintf(stderr, "launch: %s\n", launched.message().value_or("").c_str());
        std::exit(1);
    }
    return slot;
}

// `count` checked exchanges through the slot, as the runtime actions make them: each one asked of the
// slot, whose answer the caller waits for.
bool exchange_many(EngineSlot& slot, const std::string& profile, int count) {
    for (int seq = 0; seq < count; ++seq) {
        const json request = {{"action", "status"}, {"profile", profile}, {"seq", seq}};
        auto answer = wait_for_answer<Result<std::string>>([&](std::function<void(Result<std::string>)> done) {
            const Reply reply(std::move(done));
            const bool asked =
                slot.ask(request, EngineSlot::Reading::value, reply, [&request, reply](EngineSlot::Turn& turn) {
                    turn.once_over(reply).with([&] { return turn.answer(request, EngineSlot::Reading::value); });
                });
            if (!asked) reply(Failure::internal("the slot refused the request"));
        });
        const auto reply = answer ? json::parse(*answer) : json(answer.message().value_or(""));
        if (!answer || reply["profile"] != profile || reply["seq"] != seq) {
            std::fprintf(stderr, "%s: reply %d lost or crossed: %s\n", profile.c_str(), seq, reply.dump().c_str());
            return false;
        }
    }
    return true;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs one caller per entry of `profiles` at the same time and reports the total rate.
bool run_callers(State& state, const std::vector<std::string>& profiles, int count, const char* label) {
    std::vector<std::shared_ptr<EngineSlot>> slots;
    for (const auto& profile : profiles) slots.push_back(running_slot(state, profile));
    std::atomic<bool> all_checked = true;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        callers.emplace_back([&, i] {
            if (!exchange_many(*slots[i], profiles[i], count)) all_checked = false;
        });
    }
    for (auto& caller : callers) caller.join();
    const double elapsed = seconds_since(start);
    const double total = static_cast<double>(count) * static_cast<double>(profiles.size());
    std::printf("%-44s %10.0f exchanges/s  (%.0f in %.2f s)%s\n", label, total / elapsed, total, elapsed,
                all_checked ? "" : "  FAILED");
    return all_checked;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 50'000;
    char folder[] = "/tmp/vorlane-bridge-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    bool ok = true;
    {
        auto state = bench::make_state(folder, VORLANE_TRIVIAL_ENGINE);
        ok &= run_callers(*state, {"solo"}, count, "one profile");
        {
            running_slot(*state, "actions");
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                auto reply = wait_for_answer<Result<std::string>>([&](std::function<void(Result<std::string>)> done) {
                    run_runtime_action(*state, "status", std::nullopt, std::string("actions"), Reply(std::move(done)));
                });
                if (!reply) {
                    std::fprintf(stderr, "status: %s\n", reply.message().value_or("").c_str());
                    return 1;
                }
            }
            std::printf("%-44s %10.0f exchanges/s\n", "one profile, `status` runtime action",
                        count / seconds_since(start));
        }
        {
            // The whole way of a page's call: the dispatcher, a worker, the slot, and the answer back.
            shell::HeadlessApp app;
            app.managed().manage(state);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                auto answered = std::make_shared<std::promise<shell::Answer>>();
                auto answer = answered->get_future();
                shell::Invocation invocation{
                    "runtime_action", json{{"action", "status"}, {"botId", "dispatched"}},
                    shell::Responder([answered](shell::Answer given) { answered->set_value(std::move(given)); }), &app};
                dispatch_command(invocation);
                if (!answer.get().ok) {
                    std::fprintf(stderr, "dispatched status failed\n");
                    return 1;
                }
            }
            std::printf("%-44s %10.0f exchanges/s\n", "one profile, `status` through the dispatcher",
                        count / seconds_since(start));
        }
        ok &= run_callers(*state, {"p1", "p2", "p3", "p4"}, count, "four profiles at once (total)");
        ok &= run_callers(*state, {"q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8"}, count,
                          "eight profiles at once (total)");
        // Four callers on one profile: each sends its own name, so that a reply given to the wrong
        // caller shows.
        auto slot = running_slot(*state, "shared");
        std::atomic<bool> checked = true;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&, i] {
                if (!exchange_many(*slot, "caller-" + std::to_string(i), count / 4)) checked = false;
            });
        }
        for (auto& thread : threads) thread.join();
        std::printf("%-44s %10.0f exchanges/s%s\n", "four callers sharing one profile (total)",
                    (count / 4 * 4) / seconds_since(start), checked ? "" : "  FAILED");
        ok &= checked;
        stop_all_engines(*state);
    }
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
