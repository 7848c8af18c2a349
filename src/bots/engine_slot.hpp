#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bots/engine_exchange.hpp"
#include "bots/engine_process.hpp"
#include "core/command.hpp"
#include "core/state.hpp"
#include "support/json.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace vorlane {

// A profile's place for its one engine, and the one thread that waits on it. The profile's calls take
// their turns on the slot first come, first served: a call's work runs as a job on the slot's thread,
// where it may wait on the engine (or, for a save, on the keyring) without holding a worker, while the
// calls behind it wait in the queue. The slot's thread launches the engine (which dies with that
// thread, which outlives it), reads each reply line for the one request it answers, and alone decides
// what an engine out of step becomes: it ends it, so that the next turn meets a fresh engine or none.
// Between turns it watches the engine's output: a line that no request asked for ends the engine then.
class EngineSlot {
public:
    // What becomes of the engine after an exchange that failed and left it in step.
    enum class AfterFailure { end_engine, keep_engine };
    // How a reply is handed on: read into a JSON value and written again compact, or as its own text.
    enum class Reading { value, text };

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
        // One exchange whose reply is handed on as `reading` says; a failed exchange ends the engine.
        Result<std::string> answer(const json& request, Reading reading);
        // The engine in the slot as it stands, without any check: its process id, or nothing.
        std::optional<pid_t> engine_pid() const;
        // `reply`, given once this turn is over, so that the call's next request finds the slot free; only
        // for use within the turn.
        Reply once_over(const Reply& reply);

    private:
        friend class EngineSlot;
        explicit Turn(std::unique_ptr<EngineProcess>& engine) : engine_(engine) {}
        Result<std::string> end(EngineExchange& exchange, Reading reading);
        template <class Reply>
        Result<Reply> settle(Result<Reply> reply, AfterFailure after_failure);

        std::unique_ptr<EngineProcess>& engine_;
        std::vector<std::function<void()>> once_over_;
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

    // Exchanges `request` in its turn and gives `reply` the reply, handed on as `reading` says; a failed
    // exchange ends the engine. When the slot is free, with an engine in step and nothing waiting from
    // it, this thread takes the turn and writes the request at once, without waiting, and the slot's
    // thread reads the reply. Otherwise `in_turn`, which makes the same exchange (launching an engine
    // first, or refusing without one), waits in the queue; false as for `submit`.
    [[nodiscard]] bool ask(const json& request, Reading reading, const Reply& reply, Job in_turn);

    // Ends the engine once the turn under way is over, before the jobs still queued, and returns once it
    // has ended. Those jobs then run without it.
    void end_engine_first();

private:
    bool start_thread();
    bool take_turn_if_free();
    struct Begun {
        EngineExchange exchange;
        bool written;  // the whole request went out
    };
    std::optional<Begun> begin_at_once(const json& request);
    void wake(std::unique_lock<std::mutex>& lock, bool unless_watching = false);
    void serve();
    void wait_for_work(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::deque<Job> jobs_;
    // A job runs on the slot's thread, or a caller holds the turn for an exchange that it begins.
    bool turn_taken_ = false;
    // The end of the exchange that a caller began in its turn: the slot's thread runs it next.
    std::optional<Job> handed_;
    bool closing_ = false;
    // The slot's thread sleeps until `wakeup_` is signalled, and, when `watching_`, until the engine
    // writes as well.
    bool waiting_ = false;
    bool watching_ = false;
    UniqueFd wakeup_;
    std::thread thread_;
    std::unique_ptr<EngineProcess> engine_;  // only the holder of the turn touches it
};

// The slot of an already-normalized profile id, created empty on first use.
Result<std::shared_ptr<EngineSlot>> engine_slot_for_profile(State& state, const std::string& profile_id);

// Queues `job`, which answers `reply`, on the slot of an already-normalized profile id; `reply` gets the
// refusal instead when the slot cannot be had or its thread cannot be started.
void submit_to_slot(State& state, const std::string& profile_id, EngineSlot::Job job, const Reply& reply);

// The same for an exchange (`EngineSlot::ask`).
void ask_slot(State& state, const std::string& profile_id, const json& request, EngineSlot::Reading reading,
              EngineSlot::Job in_turn, const Reply& reply);

}  // namespace vorlane
