// An engine that never ends its reply line: how long the exchange takes to give up and how much
// memory the program holds meanwhile. Once at full speed, where the line's size bound ends the
// exchange, and once at a pace that stays under the bound, where the deadline ends it.
// Run: build/bench_engine_stream [deadline in ms for the paced stream, default 3000]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_state.hpp"
#include "bots/engine_exchange.hpp"
#include "bots/engine_process.hpp"
#include "core/state.hpp"
#include "settings/settings_db.hpp"

namespace {

using namespace vorlane;
namespace fs = std::filesystem;

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void run(State& state, int bytes_per_ms, std::chrono::milliseconds deadline, const char* label) {
    auto engine = launch_engine(state);
    if (auto failure = engine.failure()) {
        std::fprintf(stderr, "launch: %s\n", failure->message().c_str());
        std::exit(1);
    }
    const long rss_before = peak_rss_kib();
    const auto start = std::chrono::steady_clock::now();
    auto reply = send_engine_request(**engine, {{"action", "stream"}, {"bytesPerMs", bytes_per_ms}}, deadline);
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    const auto outcome = reply.message().value_or("(a reply)");
    std::printf("%-34s deadline %6lld ms  ended after %8.1f ms  peak RSS %6ld MiB (+%ld)  %s\n", label,
                static_cast<long long>(deadline.count()), elapsed.count(), peak_rss_kib() / 1024,
                (peak_rss_kib() - rss_before) / 1024, outcome.c_str());
    kill_engine(std::move(*engine));
}

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::milliseconds paced_deadline(argc > 1 ? std::atoi(argv[1]) : 3000);
    char folder[] = "/tmp/vorlane-stream-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    {
        auto state = bench::make_state(folder, VORLANE_STREAMING_ENGINE);
        run(*state, 0, engine_exchange_deadline, "full speed, size bound");
        run(*state, 2048, paced_deadline, "2 MiB/s, deadline");
    }
    fs::remove_all(folder);
    return 0;
}
