#include "bots/engine_slot.hpp"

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

bool EngineSlot::Turn::has_engine() {
    if (engine_ && engine_->output().has_waiting_bytes()) kill_engine(std::move(engine_));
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

Result<std::string> EngineSlot::Turn::exchange_for_text(const json& request, AfterFailure after_failure) {
    return settle(send_engine_request_for_text(*engine_, request), after_failure);
}

std::optional<pid_t> EngineSlot::Turn::engine_pid() const {
    if (!engine_) return std::nullopt;
    return engine_->pid();
}

EngineSlot::~EngineSlot() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

bool EngineSlot::submit(Job job) {
    std::lock_guard lock(mutex_);
    if (closing_) return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { serve(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return true;
}

void EngineSlot::end_engine_first() {
    auto ended = std::make_shared<std::promise<void>>();
    auto done = ended->get_future();
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable() || closing_) return;  // a slot without its thread never had an engine
        jobs_.push_front([ended](Turn& turn) {
            kill_engine(std::move(turn.engine_));
            ended->set_value();
        });
        wake_.notify_one();
    }
    done.wait();
}

void EngineSlot::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) break;  // closing, and nothing left to run
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        Turn turn(engine_);
        try {
            job(turn);
        } catch (const std::exception& error) {
            std::cerr << "a job of an engine slot failed: " << error.what() << std::endl;
        }
        job = nullptr;  // what the job holds goes before the lock is taken again
        lock.lock();
    }
    lock.unlock();
    kill_engine(std::move(engine_));
}

}  // namespace vorlane
