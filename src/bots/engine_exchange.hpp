#pragma once

#include <chrono>
#include <cstddef>

#include "bots/engine_process.hpp"
#include "model_limits.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace vorlane {

// How long one exchange with an engine may take, from the write of the request to the parsed reply.
inline constexpr std::chrono::milliseconds engine_exchange_deadline{50'000};

// One exchange with a running engine: the request as one compact line (keys in ascending byte order,
// control characters escaped), then one line back parsed as any JSON value. Only the engine's slot
// calls it, from its own thread. An exchange that leaves while more of a reply may still come (after a
// deadline, a line too long or a failed read) or that finds a line waiting that no request asked for
// ("Réponse moteur invalide.", nothing sent) puts the engine out of step (`EngineProcess::in_step`).
Result<json> send_engine_request(EngineProcess& engine, const json& request,
                                 std::chrono::milliseconds deadline = engine_exchange_deadline);

// The same exchange, for a reply that is handed on as it is: the reply line comes back as its JSON
// text, checked by the rules of `parse_engine_reply` without being read into a value, which a reply
// of many megabytes would make slow.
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
