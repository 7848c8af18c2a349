#include "bots/engine_exchange.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "bots/messages.hpp"
#include "support/json_syntax.hpp"
#include "support/secret_text.hpp"
#include "support/utf8.hpp"

namespace vorlane {

namespace {

// Keeps a write to a pipe whose reader has gone from raising SIGPIPE: the signal is blocked on this
// thread while the write runs, and one it raised is taken back before the mask is restored.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&sigpipe_);
        sigaddset(&sigpipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_);
    }
    ~SigpipeHeld() {
        if (raised_) {
            const timespec at_once{0, 0};
            while (sigtimedwait(&sigpipe_, nullptr, &at_once) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

    void note_broken_pipe() { raised_ = true; }

private:
    sigset_t sigpipe_;
    sigset_t previous_;
    bool raised_ = false;
};

// Puts the engine out of step when an exchange leaves after its first byte went out and before the
// whole line of its reply came in (by a failure or an exception), unless nothing more can come from it
// for that request.
class StepKeeper {
public:
    explicit StepKeeper(EngineProcess& engine) : engine_(engine) {}
    ~StepKeeper() {
        if (!settled_) engine_.put_out_of_step();
    }
    StepKeeper(const StepKeeper&) = delete;
    StepKeeper& operator=(const StepKeeper&) = delete;

    // The whole reply line has come, or the engine can no longer take the request or answer it.
    void settled() { settled_ = true; }

private:
    EngineProcess& engine_;
    bool settled_ = false;
};

}  // namespace

Result<EngineExchange> EngineExchange::begin(EngineProcess& engine, const json& request,
                                             std::chrono::milliseconds deadline) {
    std::string line;
    line.reserve(128);
    try {
        line += compact_json(request);
    } catch (const json::exception&) {
        wipe(line.data(), line.capacity());  // the request may hold a token
        return Failure{engine_messages::invalid_request};
    }
    line += '\n';
    EngineExchange exchange(engine, std::move(line), deadline);
    if (engine.output().has_waiting_bytes()) {
        engine.put_out_of_step();
        return Failure{engine_messages::invalid_reply};
    }
    return exchange;
}

EngineExchange::EngineExchange(EngineExchange&& other) noexcept
    : engine_(std::exchange(other.engine_, nullptr)),
      line_(std::move(other.line_)),
      written_(other.written_),
      deadline_(other.deadline_),
      ended_(other.ended_) {}

EngineExchange::~EngineExchange() {
    if (engine_ != nullptr && written_ > 0 && !ended_) engine_->put_out_of_step();
    wipe(line_.data(), line_.capacity());
}

EngineExchange::Written EngineExchange::write(bool may_wait) {
    if (written_ == line_.size()) return Written::all;  // the usual case once written without waiting
    SigpipeHeld sigpipe;
    const int fd = engine_->input();
    while (written_ < line_.size()) {
        const ssize_t count = ::write(fd, line_.data() + written_, line_.size() - written_);
        if (count >= 0) {
            written_ += static_cast<std::size_t>(count);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EPIPE) sigpipe.note_broken_pipe();
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Written::broken;
        if (!may_wait) return Written::later;
        switch (deadline_.wait(fd, POLLOUT)) {
            case Deadline::Wait::ready: break;
            case Deadline::Wait::passed: return Written::timed_out;
            case Deadline::Wait::failed: return Written::broken;
        }
    }
    return Written::all;
}

bool EngineExchange::write_without_waiting() { return write(false) == Written::all; }

Result<std::string> EngineExchange::end() {
    ended_ = true;
    StepKeeper step(*engine_);
    switch (write(true)) {
        case Written::all:
        case Written::later: break;
        case Written::broken: step.settled(); return Failure{engine_messages::stopped};
        case Written::timed_out: return Failure{engine_messages::timed_out};
    }
    std::string reply;
    switch (engine_->output().read_line(reply, deadline_, reply_line_max_bytes)) {
        case LineReader::Outcome::line: break;
        case LineReader::Outcome::ended_at_once: step.settled(); return Failure{engine_messages::quit_before_reply};
        case LineReader::Outcome::failed:
        case LineReader::Outcome::too_long: return Failure{engine_messages::unreadable_reply};
        case LineReader::Outcome::timed_out: return Failure{engine_messages::timed_out};
    }
    step.settled();
    return reply;
}

Result<json> reply_value(const Result<std::string>& line) {
    if (auto failure = line.failure()) return *failure;
    if (!is_valid_utf8(*line)) return Failure{engine_messages::unreadable_reply};
    return parse_engine_reply(*line);
}

Result<std::string> reply_text(Result<std::string> line) {
    // The check reads the bytes as UTF-8 too: a reply that is not is only told apart once refused.
    if (!line || is_json_text(*line)) return line;
    if (!is_valid_utf8(*line)) return Failure{engine_messages::unreadable_reply};
    return Failure{engine_messages::invalid_reply};
}

Result<json> parse_engine_reply(const std::string& line) {
    auto reply = parse_json(line, [](const std::vector<std::string>&) { return true; });
    if (!reply) return Failure{engine_messages::invalid_reply};
    return std::move(*reply);
}

namespace {

// The reply line of one exchange made from its beginning to its end on this thread.
Result<std::string> exchange_lines(EngineProcess& engine, const json& request, std::chrono::milliseconds deadline) {
    auto exchange = EngineExchange::begin(engine, request, deadline);
    if (auto failure = exchange.failure()) return *failure;
    return exchange->end();
}

}  // namespace

Result<json> send_engine_request(EngineProcess& engine, const json& request, std::chrono::milliseconds deadline) {
    return reply_value(exchange_lines(engine, request, deadline));
}

Result<std::string> send_engine_request_for_text(EngineProcess& engine, const json& request,
                                                 std::chrono::milliseconds deadline) {
    return reply_text(exchange_lines(engine, request, deadline));
}

}  // namespace vorlane
