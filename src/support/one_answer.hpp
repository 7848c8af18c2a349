#pragma once

#include <future>
#include <memory>
#include <utility>

namespace vorlane {

// Starts an operation that hands its one outcome to a callback, on whatever thread it ends, and waits
// on this thread for that outcome. Only for a thread that may wait on what the operation waits for (an
// engine slot's own thread), never for a worker of the task pool.
template <class Outcome, class Start>
Outcome wait_for_answer(Start start) {
    auto answer = std::make_shared<std::promise<Outcome>>();
    auto outcome = answer->get_future();
    start([answer](Outcome given) { answer->set_value(std::move(given)); });
    return outcome.get();
}

}  // namespace vorlane
