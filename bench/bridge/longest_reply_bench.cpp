// The longest reply line that an engine may write, exchanged again and again: how long the exchange
// takes when the reply is read into a value, and when it is only checked and handed on as its text,
// as the editor's requests are; and how much memory the program holds at its peak.
// Run: build/bench_longest_reply [rounds, default 5]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench_state.hpp"
#include "bots/engine_exchange.hpp"
#include "bots/engine_process.hpp"

namespace {

using namespace vorlane;

long peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

template <typename Exchange>
void measure(const char* label, int rounds, Exchange exchange) {
    double slowest = 0;
    double total = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        if (!exchange()) {
            std::fprintf(stderr, "%s: the exchange failed\n", label);
            std::exit(1);
        }
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total += elapsed;
        slowest = std::max(slowest, elapsed);
    }
    std::printf("%-24s %d rounds  mean %7.1f ms  slowest %7.1f ms  peak RSS so far %5ld MiB\n", label, rounds,
                total / rounds, slowest, peak_rss_mib());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    char folder[] = "/tmp/vorlane-longest-reply-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    {
        auto state = bench::make_state(folder, VORLANE_LONGEST_REPLY_ENGINE);
        auto engine = launch_engine(*state);
        if (auto failure = engine.failure()) {
            std::fprintf(stderr, "launch: %s\n", failure->message().c_str());
            return 1;
        }
        const json request = {{"bytes", reply_line_max_bytes}};
        std::printf("reply line of %zu bytes\n", reply_line_max_bytes);
        measure("handed on as text", rounds, [&] { return send_engine_request_for_text(**engine, request).ok(); });
        measure("read into a value", rounds, [&] { return send_engine_request(**engine, request).ok(); });
        kill_engine(std::move(*engine));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
