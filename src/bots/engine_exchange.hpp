#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "bots/deadline.hpp"
#include "bots/engine_process.hpp"
#include "model_limits.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace vorlane {

// How long one exchange with an engine may take, from the write of the request to the parsed reply.
inline constexpr std::chrono::milliseconds engine_exchange_deadline{50'000};

// One exchange with a running engine: the request as one compact line (keys in ascending byte order,
// control characters escaped), then one line back, within a deadline set when the exchange begins. The
// thread that begins it may write what the pipe takes without waiting and leave the rest to another
// (the engine's slot's own), never both at once. An exchange that leaves while more of its reply may
// still come (after the deadline, a line too long or a failed read, or begun, written to and never
// ended) puts the engine out of step (`EngineProcess::in_step`).
class EngineExchange {
public:
    // Refused, with nothing sent, when the request cannot be written as JSON ("Requête invalide.") or
    // when a line that no request asked for waits from the engine ("Réponse moteur invalide.", and the
    // engine is out of step).
    static Result<EngineExchange> begin(EngineProcess& engine, const json& request,
                                        std::chrono::milliseconds deadline = engine_exchange_deadline);

    EngineExchange(EngineExchange&& other) noexcept;
    EngineExchange& operator=(EngineExchange&&) = delete;
    EngineExchange(const EngineExchange&) = delete;
    EngineExchange& operator=(const EngineExchange&) = delete;
    ~EngineExchange();

    // Writes as much of the request as the pipe takes at once; true once it is all written.
    bool write_without_waiting();
    // Writes the rest of the request, then reads the reply line as it came.
    Result<std::string> end();

private:
    enum class Written { all, later, broken, timed_out };

    EngineExchange(EngineProcess& engine, std::string line, std::chrono::milliseconds deadline)
        : engine_(&engine), line_(std::move(line)), deadline_(deadline, engine.give_up()) {}
    Written write(bool may_wait);

    EngineProcess* engine_;  // null once moved from
    std::string line_;       // may hold a token: wiped when the exchange goes
    std::size_t written_ = 0;
    Deadline deadline_;
    bool ended_ = false;
};

// The reply line read as a JSON value (`parse_engine_reply`), once checked as UTF-8.
Result<json> reply_value(const Result<std::string>& line);

// The reply line handed on as its JSON text, checked by the rules of `parse_engine_reply` without being
// read into a value, which a reply of many megabytes would make slow.
Result<std::string> reply_text(Result<std::string> line);

// One exchange from its beginning to its end on this thread, the reply read as a value.
Result<json> send_engine_request(EngineProcess& engine, const json& request,
                                 std::chrono::milliseconds deadline = engine_exchange_deadline);

// The same exchange, for a reply handed on as its JSON text.
Result<std::string> send_engine_request_for_text(EngineProcess& engine, const json& request,
                                                 std::chrono::milliseconds deadline = engine_exchange_deadline);

// The longest reply line read, line feed included: the engine writes no longer one (it keeps every
// list that it answers within it), and an engine that never ends its line cannot fill the program's
// memory past it.
inline constexpr std::size_t reply_line_max_bytes = model_limits::engine_reply_max_bytes;

// The engine's reply line as a JSON value: JSON white space allowed around one value, nothing else (no
// byte-order mark, no nesting deeper than `json_nesting_limit`); a key given twice keeps its later value.
Result<json> parse_engine_reply(const std::string& line);

}  // namespace vorlane
