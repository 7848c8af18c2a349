#pragma once

#include <unistd.h>

#include "support/handle.hpp"

namespace vorlane {

inline void close_descriptor(int fd) { ::close(fd); }

// A file descriptor, closed when it goes away.
using UniqueFd = Handle<int, close_descriptor, -1>;

// Closes the descriptor now and tells whether the system accepted the close (a file's last writes
// may only fail here). An empty one closes without failing.
inline bool close_now(UniqueFd& fd) { return !fd || ::close(fd.take()) == 0; }

}  // namespace vorlane
