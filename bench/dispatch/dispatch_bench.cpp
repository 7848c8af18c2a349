// In-process dispatch of `load_preferences`, from the call to the answer, on a fresh data folder.
// Run: build/bench_dispatch (it makes its own data and configuration folders under /tmp).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/dispatcher.hpp"
#include "app/setup.hpp"
#include "core/state.hpp"
#include "preferences/commands.hpp"
#include "shell/headless_app.hpp"

namespace {

using namespace vorlane;

void load_preferences_round_trip(benchmark::State& loop) {
    char folder[] = "/tmp/vorlane-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        loop.SkipWithError("mkdtemp failed");
        return;
    }
    setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
    {
        shell::HeadlessApp app;
        if (!setup_state(app)) {
            loop.SkipWithError("setup failed");
            return;
        }
        const json arguments = {{"botId", "legacy"}};
        for (auto _ : loop) {
            // The benchmark polls for the answer so that its own wake-up is not counted as dispatch.
            auto answered = std::make_shared<std::atomic<bool>>(false);
            shell::Invocation invocation{"load_preferences", arguments, shell::Responder([answered](shell::Answer a) {
                                             benchmark::DoNotOptimize(a);
                                             answered->store(true, std::memory_order_release);
                                         }),
                                         &app};
            dispatch_command(invocation);
            while (!answered->load(std::memory_order_acquire)) {
            }
        }
    }
    std::filesystem::remove_all(folder);
}

// The command's own work, without the hand-over to a worker thread and back.
void load_preferences_body(benchmark::State& loop) {
    char folder[] = "/tmp/vorlane-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
    {
        shell::HeadlessApp app;
        if (!setup_state(app)) return;
        auto state = app.managed().get<State>();
        for (auto _ : loop) benchmark::DoNotOptimize(load_preferences(*state, std::nullopt));
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK(load_preferences_body)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(load_preferences_round_trip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
