#include "bots/engine_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bots/messages.hpp"

extern char** environ;

namespace vorlane {

void EngineProcess::terminate() {
    if (reaped_) return;
    ::kill(pid_, SIGKILL);  // a child that has already ended is still ours to wait for: this cannot miss
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

EngineCommand engine_command(const State& state) {
    const auto resources = state.resource_dir / "resources";
    const auto script = resources / "engine.cjs";
    return {resources / "runtime" / "node", {script.string(), "--restricted", state.engine_db_path.string()}};
}

std::vector<std::string> engine_environment(char* const* environment) {
    std::vector<std::string> kept;
    for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        if (name.starts_with("NODE_") || name == "ELECTRON_RUN_AS_NODE") continue;
        kept.emplace_back(variable);
    }
    return kept;
}

namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

bool open_pipe(Pipe& pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    pipe.read = UniqueFd(ends[0]);
    pipe.write = UniqueFd(ends[1]);
    return true;
}

bool make_non_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The ends the child keeps, and the pipe on which it reports a failed exec.
struct ChildEnds {
    int input;
    int output;
    int discard;
    int exec_failure;
};

// Runs in the child between fork and exec: only async-signal-safe calls. The child dies with the
// thread that launched it, gets its ends as standard input, output and error, keeps no other
// descriptor, and starts with default signal handling.
[[noreturn]] void become_engine(const ChildEnds& ends, pid_t parent, const char* program, char* const* argv,
                                char* const* envp) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    if (::dup2(ends.input, 0) < 0 || ::dup2(ends.output, 1) < 0 || ::dup2(ends.discard, 2) < 0) {
        const int error = errno;
        (void)!::write(ends.exec_failure, &error, sizeof error);
        ::_exit(127);
    }
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &by_default, nullptr);
    ::execve(program, argv, envp);
    const int error = errno;
    (void)!::write(ends.exec_failure, &error, sizeof error);
    ::_exit(127);
}

// True when the child reached exec: its end of the failure pipe closed without a word. Otherwise the
// child is ended and waited for.
bool child_reached_exec(pid_t child, UniqueFd exec_failure) {
    int error = 0;
    ssize_t count;
    while ((count = ::read(exec_failure.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (count == 0) return true;
    if (count < 0) ::kill(child, SIGKILL);  // unknown outcome: the child may be running
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return false;
}

}  // namespace

Result<std::unique_ptr<EngineProcess>> launch_engine(const State& state) {
    if (state.exit_begun.raised()) return Failure{engine_messages::cannot_launch};
    const EngineCommand command = engine_command(state);
    std::string program = command.program.string();
    std::vector<std::string> argument_texts{program};
    argument_texts.insert(argument_texts.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> environment_texts = engine_environment(environ);
    const auto argv = pointers_to(argument_texts);
    const auto envp = pointers_to(environment_texts);

    Pipe input, output, exec_failure;
    if (!open_pipe(input) || !open_pipe(output)) return Failure{engine_messages::no_channel};
    if (!make_non_blocking(input.write.get()) || !make_non_blocking(output.read.get())) {
        return Failure{engine_messages::no_channel};
    }
    UniqueFd discard(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!discard || !open_pipe(exec_failure)) return Failure{engine_messages::cannot_launch};

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return Failure{engine_messages::cannot_launch};
    if (child == 0) {
        become_engine({input.read.get(), output.write.get(), discard.get(), exec_failure.write.get()}, parent,
                      program.c_str(), argv.data(), envp.data());
    }
    input.read.reset();
    output.write.reset();
    exec_failure.write.reset();
    if (!child_reached_exec(child, std::move(exec_failure.read))) return Failure{engine_messages::cannot_launch};
    return std::make_unique<EngineProcess>(child, std::move(input.write), std::move(output.read),
                                           state.exit_begun.descriptor());
}

void kill_engine(std::unique_ptr<EngineProcess> engine) {
    if (engine) engine->terminate();
}

}  // namespace vorlane
