#include "bots/engine_slot.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <future>
#include <iostream>
#include <system_error>
#include <utility>

#include "bots/messages.hpp"
#include "support/task_pool.hpp"

namespace vorlane {

Result<std::shared_ptr<EngineSlot>> engine_slot_for_profile(State& state, const std::string& profile_id) {
    auto slots = state.engine_slots.lock();
    if (!slots) return Failure{engine_messages::unavailable};
    auto& slot = (*slots)[profile_id];
    if (!slot) slot = std::make_shared<EngineSlot>();
    return slot;
}

void submit_to_slot(State& state, const std::string& profile_id, EngineSlot::Job job, const Reply& reply) {
    auto slot = engine_slot_for_profile(state, profile_id);
    if (auto failure = slot.failure()) return reply(*failure);
    if (!(*slot)->submit(std::move(job))) reply(Failure{too_many_tasks});
}

void ask_slot(State& state, const std::string& profile_id, const json& request, EngineSlot::Reading reading,
              EngineSlot::Job in_turn, const Reply& reply) {
    auto slot = engine_slot_for_profile(state, profile_id);
    if (auto failure = slot.failure()) return reply(*failure);
    if (!(*slot)->ask(request, reading, reply, std::move(in_turn))) reply(Failure{too_many_tasks});
}

bool EngineSlot::Turn::has_engine() {
    if (engine_ && (!engine_->in_step() || engine_->output().has_waiting_bytes())) kill_engine(std::move(engine_));
    return engine_ != nullptr;
}

Status EngineSlot::Turn::launch_if_empty(const State& state) {
    if (has_engine()) return success();
    auto launched = launch_engine(state);
    if (auto failure = launched.failure()) return *failure;
    engine_ = std::move(*launched);
    return success();
}

template <class Reply>
Result<Reply> EngineSlot::Turn::settle(Result<Reply> reply, AfterFailure after_failure) {
    if (!engine_->in_step() || (!reply && after_failure == AfterFailure::end_engine)) kill_engine(std::move(engine_));
    return reply;
}

Result<json> EngineSlot::Turn::exchange(const json& request, AfterFailure after_failure,
                                        std::chrono::milliseconds deadline) {
    return settle(send_engine_request(*engine_, request, deadline), after_failure);
}

Result<std::string> EngineSlot::Turn::answer(const json& request, Reading reading) {
    auto exchange = EngineExchange::begin(*engine_, request);
    if (auto failure = exchange.failure()) return settle(Result<std::string>(*failure), AfterFailure::end_engine);
    return end(*exchange, reading);
}

Result<std::string> EngineSlot::Turn::end(EngineExchange& exchange, Reading reading) {
    auto line = exchange.end();
    if (reading == Reading::text) return settle(reply_text(std::move(line)), AfterFailure::end_engine);
    auto value = settle(reply_value(line), AfterFailure::end_engine);
    if (auto failure = value.failure()) return *failure;
    return compact_json(*value);
}

Reply EngineSlot::Turn::once_over(const Reply& reply) {
    return Reply([this, reply](Result<std::string> result) {
        once_over_.emplace_back([reply, result = std::move(result)] { reply(result); });
    });
}

std::optional<pid_t> EngineSlot::Turn::engine_pid() const {
    if (!engine_) return std::nullopt;
    return engine_->pid();
}

EngineSlot::~EngineSlot() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    wake(lock);
    if (thread_.joinable()) thread_.join();
}

// Starts the slot's thread, and the signal that wakes it, for the first job. Called with the lock held.
bool EngineSlot::start_thread() {
    if (thread_.joinable()) return true;
    wakeup_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeup_) return false;
    try {
        thread_ = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
        wakeup_.reset();
        return false;
    }
    return true;
}

// Lets the lock go and wakes the slot's thread if it sleeps, unless `unless_watching` and it watches the
// engine's output, which then wakes it by itself.
void EngineSlot::wake(std::unique_lock<std::mutex>& lock, bool unless_watching) {
    const bool signal = waiting_ && !(unless_watching && watching_);
    lock.unlock();
    if (!signal) return;
    const std::uint64_t one = 1;
    (void)!::write(wakeup_.get(), &one, sizeof one);
}

bool EngineSlot::submit(Job job) {
    std::unique_lock lock(mutex_);
    if (closing_ || !start_thread()) return false;
    jobs_.push_back(std::move(job));
    wake(lock);
    return true;
}

bool EngineSlot::ask(const json& request, Reading reading, const Reply& reply, Job in_turn) {
    if (!take_turn_if_free()) return submit(std::move(in_turn));
    // This thread holds the turn, and with it the engine, until it hands the turn on.
    auto begun = begin_at_once(request);
    std::unique_lock lock(mutex_);
    if (!begun) {
        jobs_.push_front(std::move(in_turn));  // ahead of the calls that came meanwhile
        turn_taken_ = false;
        wake(lock);
        return true;
    }
    handed_ = [exchange = std::make_shared<EngineExchange>(std::move(begun->exchange)), reading, reply](Turn& turn) {
        turn.once_over(reply).with([&] { return turn.end(*exchange, reading); });
    };
    // Once the whole request is out, a thread that watches the engine wakes with its reply.
    wake(lock, begun->written);
    return true;
}

bool EngineSlot::take_turn_if_free() {
    std::lock_guard lock(mutex_);
    if (closing_ || turn_taken_ || !jobs_.empty() || !thread_.joinable()) return false;
    turn_taken_ = true;
    return true;
}

// The request written as far as the pipe takes it at once, when the engine is ready for it: running, in
// step, and with nothing waiting from it. Otherwise nothing is sent, and the turn's job decides.
std::optional<EngineSlot::Begun> EngineSlot::begin_at_once(const json& request) {
    if (!engine_ || !engine_->in_step()) return std::nullopt;
    auto exchange = EngineExchange::begin(*engine_, request);
    if (!exchange) return std::nullopt;
    const bool written = exchange->write_without_waiting();
    return Begun{std::move(*exchange), written};
}

void EngineSlot::end_engine_first() {
    auto ended = std::make_shared<std::promise<void>>();
    auto done = ended->get_future();
    {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable() || closing_) return;  // a slot without its thread never had an engine
        jobs_.push_front([ended](Turn& turn) {
            kill_engine(std::move(turn.engine_));
            ended->set_value();
        });
        wake(lock);
    }
    done.wait();
}

void EngineSlot::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Job job;
        if (handed_) {
            job = std::move(*handed_);  // the turn stays taken: it is the caller's, passed on
            handed_.reset();
        } else if (!turn_taken_ && !jobs_.empty()) {
            job = std::move(jobs_.front());
            jobs_.pop_front();
            turn_taken_ = true;
        } else if (closing_ && !turn_taken_) {
            break;
        } else {
            wait_for_work(lock);
            continue;
        }
        lock.unlock();
        Turn turn(engine_);
        try {
            job(turn);
        } catch (const std::exception& error) {
            std::cerr << "a job of an engine slot failed: " << error.what() << std::endl;
        }
        job = nullptr;  // what the job holds goes before the lock is taken again
        lock.lock();
        turn_taken_ = false;
        if (turn.once_over_.empty()) continue;
        lock.unlock();
        for (const auto& answer : turn.once_over_) answer();
        lock.lock();
    }
    lock.unlock();
    kill_engine(std::move(engine_));
}

// Sleeps until the slot is woken (a job, the end of a caller's turn, the close). With the turn free, the
// engine is the slot's thread's to watch as well: the reply to a request that a caller writes meanwhile
// wakes it without a signal, and a line that no request asked for ends the engine as it comes. A watch
// lasts no longer than an exchange's deadline, so that a reply that never comes is not waited for past
// its own.
void EngineSlot::wait_for_work(std::unique_lock<std::mutex>& lock) {
    watching_ = !turn_taken_ && engine_ && !engine_->output().ended();
    waiting_ = true;
    pollfd ready[] = {{wakeup_.get(), POLLIN, 0}, {watching_ ? engine_->output().descriptor() : -1, POLLIN, 0}};
    const int timeout = watching_ ? static_cast<int>(engine_exchange_deadline.count()) : -1;
    lock.unlock();
    while (::poll(ready, 2, timeout) < 0 && errno == EINTR) {
    }
    if ((ready[0].revents & POLLIN) != 0) {
        std::uint64_t signals = 0;
        (void)!::read(wakeup_.get(), &signals, sizeof signals);
    }
    lock.lock();
    const bool engine_wrote = watching_ && ready[1].revents != 0;
    waiting_ = watching_ = false;
    if (engine_wrote && !turn_taken_) {
        turn_taken_ = true;
        lock.unlock();
        Turn(engine_).has_engine();  // ends an engine out of step; the end of its output only stops the watch
        lock.lock();
        turn_taken_ = false;
    }
}

}  // namespace vorlane
