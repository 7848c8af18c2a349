#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "bots/deadline.hpp"
#include "support/unique_fd.hpp"

namespace vorlane {

// A buffered reader of lines over a non-blocking pipe. Bytes read beyond a line stay in the buffer
// for the next line.
class LineReader {
public:
    static constexpr std::size_t buffer_size = 8192;

    explicit LineReader(UniqueFd pipe) : pipe_(std::move(pipe)) {}

    enum class Outcome {
        line,           // `line` holds the bytes up to and including the line feed, or up to the end
        ended_at_once,  // the output ended before a single byte
        failed,         // the system refused the read
        timed_out,      // the deadline passed first; the bytes read so far are lost
        too_long,       // more than `max_bytes` came without a line feed; the rest stays unread
    };

    // Reads one line of at most `max_bytes` bytes, its line feed included, into `line` (emptied
    // first). The deadline holds however fast the bytes come.
    Outcome read_line(std::string& line, const Deadline& deadline, std::size_t max_bytes);

    // Whether bytes wait that no line has taken yet: left in the buffer, or already in the pipe (read
    // into the buffer without waiting). The end of the output, or a read that fails, is not a byte.
    bool has_waiting_bytes();

    // Whether a read has met the end of the output, or failed: nothing more will come.
    bool ended() const { return ended_; }
    // The pipe, for a wait until it can be read.
    int descriptor() const { return pipe_.get(); }

private:
    enum class Refill { filled, ended, failed, timed_out };
    Refill refill(const Deadline& deadline);

    UniqueFd pipe_;
    std::array<char, buffer_size> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

}  // namespace vorlane
