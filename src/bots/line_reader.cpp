#include "bots/line_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlane {

LineReader::Outcome LineReader::read_line(std::string& line, const Deadline& deadline) {
    line.clear();
    for (;;) {
        const char* start = buffer_.data() + begin_;
        if (const void* feed = std::memchr(start, '\n', end_ - begin_); feed != nullptr) {
            const auto length = static_cast<const char*>(feed) - start + 1;
            line.append(start, static_cast<std::size_t>(length));
            begin_ += static_cast<std::size_t>(length);
            return Outcome::line;
        }
        line.append(start, end_ - begin_);
        begin_ = end_ = 0;
        switch (refill(deadline)) {
            case Refill::filled: break;
            case Refill::ended: return line.empty() ? Outcome::ended_at_once : Outcome::line;
            case Refill::failed: return Outcome::failed;
            case Refill::timed_out: return Outcome::timed_out;
        }
    }
}

// Waits for the pipe first: a reply is never there the moment its request has been written, so
// this saves a read that would only say "not yet".
LineReader::Refill LineReader::refill(const Deadline& deadline) {
    for (;;) {
        pollfd readable{pipe_.get(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, deadline.poll_timeout());
        if (ready == 0) return Refill::timed_out;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Refill::failed;
        }
        const ssize_t count = ::read(pipe_.get(), buffer_.data(), buffer_.size());
        if (count > 0) {
            end_ = static_cast<std::size_t>(count);
            return Refill::filled;
        }
        if (count == 0) return Refill::ended;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return Refill::failed;
    }
}

}  // namespace vorlane
