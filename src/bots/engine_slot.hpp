#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bots/engine_exchange.hpp"
#include "bots/engine_process.hpp"
#include "core/command.hpp"
#include "core/state.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace vorlane {

// A profile's place for its one engine, and the one thread that speaks to it. The profile's calls hand
// their work to the slot as jobs, which the slot's thread runs one at a time, first come first served:
// a job may wait on the engine (or, for a save, on the keyring) without holding a worker, and the jobs
// behind it wait in the queue. Only the slot's thread touches the engine: it launches it (the engine
// dies with that thread, which outlives it), pairs each request with one reply line, and alone decides
// what an engine out of step becomes: it ends it, so that the next job meets a fresh one or none.
class EngineSlot {
public:
    // What becomes of the engine after an exchange that failed and left it in step.
    enum class AfterFailure { end_engine, keep_engine };

    // What a job may do with the slot's engine, on the slot's thread, for as long as it runs.
    class Turn {
    public:
        // Whether an engine runs in the slot. An engine that has written a line that no request asked
        // for (a late reply, or one reply too many) is out of step: it is ended first.
        bool has_engine();
        // Launches an engine into the slot when none runs there (after the same check).
        Status launch_if_empty(const State& state);
        // One exchange with the slot's engine, which must run. An exchange that puts the engine out of
        // step ends it; after any other failure, `after_failure` decides.
        Result<json> exchange(const json& request, AfterFailure after_failure,
                              std::chrono::milliseconds deadline = engine_exchange_deadline);
        // The same, for a reply handed on as its JSON text.
        Result<std::string> exchange_for_text(const json& request, AfterFailure after_failure);
        // The engine in the slot as it stands, without any check: its process id, or nothing.
        std::optional<pid_t> engine_pid() const;

    private:
        friend class EngineSlot;
        explicit Turn(std::unique_ptr<EngineProcess>& engine) : engine_(engine) {}
        template <class Reply>
        Result<Reply> settle(Result<Reply> reply, AfterFailure after_failure);

        std::unique_ptr<EngineProcess>& engine_;
    };
    using Job = std::function<void(Turn&)>;

    EngineSlot() = default;
    // Runs the jobs still queued, ends the engine and waits for the slot's thread. A job never holds its
    // own slot, so that the last holder is never the slot's thread.
    ~EngineSlot();
    EngineSlot(const EngineSlot&) = delete;
    EngineSlot& operator=(const EngineSlot&) = delete;

    // Queues `job` behind the slot's earlier jobs. False, with the job dropped unrun, when the slot's
    // thread was not running yet and the system refused it. The job answers its own call.
    [[nodiscard]] bool submit(Job job);

    // Ends the engine once the job under way is over, before the jobs still queued, and returns once
    // it has ended. Those jobs then run without it.
    void end_engine_first();

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool closing_ = false;
    std::thread thread_;
    std::unique_ptr<EngineProcess> engine_;  // the slot's thread's alone
};

// The slot of an already-normalized profile id, created empty on first use.
Result<std::shared_ptr<EngineSlot>> engine_slot_for_profile(State& state, const std::string& profile_id);

// Queues `job`, which answers `reply`, on the slot of an already-normalized profile id; `reply` gets the
// refusal instead when the slot cannot be had or its thread cannot be started.
void submit_to_slot(State& state, const std::string& profile_id, EngineSlot::Job job, const Reply& reply);

}  // namespace vorlane
