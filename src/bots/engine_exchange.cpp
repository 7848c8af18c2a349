#include "bots/engine_exchange.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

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

enum class Written { all, broken, timed_out };

Written write_all(int fd, std::string_view bytes, const Deadline& deadline) {
    SigpipeHeld sigpipe;
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EPIPE) sigpipe.note_broken_pipe();
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Written::broken;
        pollfd writable{fd, POLLOUT, 0};
        const int ready = ::poll(&writable, 1, deadline.poll_timeout());
        if (ready == 0) return Written::timed_out;
        if (ready < 0 && errno != EINTR) return Written::broken;
    }
    return Written::all;
}

// Wipes a buffer that may hold a token before it is released.
struct WipedOnExit {
    std::string& text;
    ~WipedOnExit() { wipe(text.data(), text.capacity()); }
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

// Writes the request as one line and reads one line back, as it came. A line already waiting when the
// request is about to go out was asked for by no request: the engine is out of step, and it is not
// asked.
Result<std::string> exchange_lines(EngineProcess& engine, const json& request, const Deadline& ends) {
    std::string line;
    line.reserve(128);
    const WipedOnExit wiped{line};  // the request may hold a token; the reply has a buffer of its own
    try {
        line += compact_json(request);
    } catch (const json::exception&) {
        return Failure{engine_messages::invalid_request};
    }
    line += '\n';
    if (engine.output().has_waiting_bytes()) {
        engine.put_out_of_step();
        return Failure{engine_messages::invalid_reply};
    }

    StepKeeper step(engine);
    switch (write_all(engine.input(), line, ends)) {
        case Written::all: break;
        case Written::broken: step.settled(); return Failure{engine_messages::stopped};
        case Written::timed_out: return Failure{engine_messages::timed_out};
    }
    std::string reply;
    switch (engine.output().read_line(reply, ends, reply_line_max_bytes)) {
        case LineReader::Outcome::line: break;
        case LineReader::Outcome::ended_at_once: step.settled(); return Failure{engine_messages::quit_before_reply};
        case LineReader::Outcome::failed:
        case LineReader::Outcome::too_long: return Failure{engine_messages::unreadable_reply};
        case LineReader::Outcome::timed_out: return Failure{engine_messages::timed_out};
    }
    step.settled();
    return reply;
}

}  // namespace

Result<json> parse_engine_reply(const std::string& line) {
    auto reply = parse_json(line, [](const std::vector<std::string>&) { return true; });
    if (!reply) return Failure{engine_messages::invalid_reply};
    return std::move(*reply);
}

Result<json> send_engine_request(EngineProcess& engine, const json& request, std::chrono::milliseconds deadline) {
    auto reply = exchange_lines(engine, request, Deadline(deadline));
    if (auto failure = reply.failure()) return *failure;
    if (!is_valid_utf8(*reply)) return Failure{engine_messages::unreadable_reply};
    return parse_engine_reply(*reply);
}

Result<std::string> send_engine_request_for_text(EngineProcess& engine, const json& request,
                                                 std::chrono::milliseconds deadline) {
    auto reply = exchange_lines(engine, request, Deadline(deadline));
    // The check reads the bytes as UTF-8 too: a reply that is not is only told apart once refused.
    if (!reply || is_json_text(*reply)) return reply;
    if (!is_valid_utf8(*reply)) return Failure{engine_messages::unreadable_reply};
    return Failure{engine_messages::invalid_reply};
}

}  // namespace vorlane
