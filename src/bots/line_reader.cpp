#include "bots/line_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlane {

LineReader::Outcome LineReader::read_line(std::string& line, const Deadline& deadline, std::size_t max_bytes) {
    line.clear();
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const void* feed = std::memchr(start, '\n', end_ - begin_);
        const auto length =
            feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - start + 1) : end_ - begin_;
        if (line.size() + length > max_bytes) return Outcome::too_long;
        line.append(start, length);
        begin_ += length;
        if (feed != nullptr) return Outcome::line;
        begin_ = end_ = 0;
        switch (refill(deadline)) {
            case Refill::filled: break;
            case Refill::ended: return line.empty() ? Outcome::ended_at_once : Outcome::line;
            case Refill::failed: return Outcome::failed;
            case Refill::timed_out: return Outcome::timed_out;
        }
    }
}

bool LineReader::has_waiting_bytes() {
    if (begin_ < end_) return true;
    begin_ = end_ = 0;
    for (;;) {
        const ssize_t count = ::read(pipe_.get(), buffer_.data(), buffer_.size());
        if (count > 0) {
            end_ = static_cast<std::size_t>(count);
            return true;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
        return false;
    }
}

// Waits for the pipe first: a reply is never there the moment its request has been written, so
// this saves a read that would only say "not yet". The deadline is tested before every wait, since
// a pipe that is always readable never lets a wait run out.
LineReader::Refill LineReader::refill(const Deadline& deadline) {
    for (;;) {
        switch (deadline.wait(pipe_.get(), POLLIN)) {
            case Deadline::Wait::ready: break;
            case Deadline::Wait::passed: return Refill::timed_out;
            case Deadline::Wait::failed: return Refill::failed;
        }
        const ssize_t count = ::read(pipe_.get(), buffer_.data(), buffer_.size());
        if (count > 0) {
            end_ = static_cast<std::size_t>(count);
            return Refill::filled;
        }
        if (count == 0) {
            ended_ = true;
            return Refill::ended;
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return Refill::failed;
    }
}

}  // namespace vorlane
