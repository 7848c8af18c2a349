#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bots/line_reader.hpp"
#include "core/state.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace vorlane {

// One running engine: the child process, its input pipe and a buffered reader over its output. Only
// its slot's thread uses it. Released while the child still runs, it kills the child and waits for its
// end.
class EngineProcess {
public:
    // `give_up`, when not -1, is a descriptor that becomes readable once every wait on the engine must
    // end: it must outlive the engine.
    EngineProcess(pid_t pid, UniqueFd input, UniqueFd output, int give_up = -1)
        : pid_(pid), input_(std::move(input)), output_(std::move(output)), give_up_(give_up) {}
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;
    ~EngineProcess() { terminate(); }

    pid_t pid() const { return pid_; }
    int input() const { return input_.get(); }
    LineReader& output() { return output_; }
    int give_up() const { return give_up_; }

    // False once an exchange has ended between the first byte of its request and the whole line of its
    // reply, or has found a line that no request asked for: a late reply or the rest of a line may
    // still come, and would be read as a later request's reply. Such an engine is never asked again.
    bool in_step() const { return in_step_; }
    void put_out_of_step() { in_step_ = false; }

    // Kills the child unless it is already known to have ended, then waits until it has ended.
    void terminate();

private:
    pid_t pid_;
    bool reaped_ = false;
    UniqueFd input_;
    LineReader output_;
    int give_up_;
    bool in_step_ = true;
};

// The program and the arguments that start an engine: the shipped runtime, the engine script,
// `--restricted` and the engine's database.
struct EngineCommand {
    std::filesystem::path program;
    std::vector<std::string> arguments;
};

EngineCommand engine_command(const State& state);

// The program's environment as the engine gets it: without the variables whose name starts with
// `NODE_` and without `ELECTRON_RUN_AS_NODE`.
std::vector<std::string> engine_environment(char* const* environment);

// Starts one engine for `state`; nothing is sent to it. Refused once the exit has begun, which also makes
// every wait on the engine give up at once. The engine gets the parent-death signal bound to the calling
// thread, so launch only from a thread that lives as long as the engine (its slot's own thread, which
// ends it before it ends itself).
Result<std::unique_ptr<EngineProcess>> launch_engine(const State& state);

// Ends an engine taken out of its slot and waits until it has ended. Reports nothing.
void kill_engine(std::unique_ptr<EngineProcess> engine);

}  // namespace vorlane
