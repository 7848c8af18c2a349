// Test hook preloaded (LD_PRELOAD) into the program: once armed, it stops the process that makes a new
// file in a given folder right after making it, as a main thread held up there would be. A test can
// thus hold the program between taking up a download (whose file it makes first) and telling its end,
// whatever the load of the machine, where a watcher of the folder would often come too late.
//
// Armed by the file named in VORLANE_STOP_ARM, whose text is the folder. The first process of the
// program that makes a file there (an exclusive creation) removes that file, which only one can, and
// stops itself with SIGSTOP; the test lets it go on with SIGCONT. Without that file, nothing changes.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

// The folder that the open folder `folder` is, or nothing when it cannot be known.
std::filesystem::path folder_of(int folder) {
    std::error_code error;
    auto path = folder == AT_FDCWD ? std::filesystem::current_path(error)
                                   : std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(folder), error);
    return error ? std::filesystem::path() : path;
}

void stop_if_armed(int folder, const char* name) {
    const char* arm = std::getenv("VORLANE_STOP_ARM");
    if (arm == nullptr) return;
    std::ifstream armed(arm);
    if (!armed) return;
    const std::string watched((std::istreambuf_iterator<char>(armed)), std::istreambuf_iterator<char>());
    const std::filesystem::path made(name);
    const auto made_in = made.is_absolute() ? made.parent_path() : (folder_of(folder) / made).parent_path();
    if (watched.empty() || made_in != std::filesystem::path(watched)) return;
    if (unlink(arm) == 0) raise(SIGSTOP);
}

// The mode that follows the flags of a call that makes a file.
mode_t mode_argument(int flags, va_list arguments) {
    const bool makes = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return makes ? static_cast<mode_t>(va_arg(arguments, unsigned int)) : 0;
}

}  // namespace

// The program makes each download's file with openat (openat64 is the same function on 64-bit systems).
extern "C" int openat(int folder, const char* name, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    static const auto next = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
    const int file = next(folder, name, flags, mode);
    if (file >= 0 && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) stop_if_armed(folder, name);
    return file;
}
