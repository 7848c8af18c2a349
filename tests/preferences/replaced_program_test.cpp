// The start-up entry of a program whose file is replaced or removed while it runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

extern char** environ;

namespace vorlane::testing {
namespace {

namespace fs = std::filesystem;

// The probe, installed as `<root>/bin/vorlane` and running with its configuration in `<root>/config`
// until `finish` lets it turn its start-up entry on; `finish` gives what it printed.
class RunningProbe {
public:
    explicit RunningProbe(const TempFolder& root) : root_(root) {
        fs::create_directories(installed().parent_path());
        fs::copy_file(STARTUP_PROBE, installed());
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        input_ = ends[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
        const auto output = (root_ / "output").string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT, 0600);
        std::vector<std::string> variables{"XDG_CONFIG_HOME=" + (root_ / "config").string()};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (!std::string_view(*variable).starts_with("XDG_CONFIG_HOME=")) variables.emplace_back(*variable);
        }
        std::vector<char*> envp;
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program = installed().string();
        char* argv[] = {program.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
    }

    fs::path installed() const { return root_ / "bin" / "vorlane"; }

    std::string finish() {
        ::close(input_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return read_file(root_ / "output");
    }

private:
    const TempFolder& root_;
    int input_ = -1;
    pid_t pid_ = -1;
};

TEST(ReplacedProgram, StartupEntryNamesThePathTheProgramWasInstalledUnder) {
    TempFolder root;
    RunningProbe probe(root);
    // An upgrade writes the new program beside the old one and renames it over.
    fs::copy_file(STARTUP_PROBE, root / "bin" / "vorlane.new");
    fs::rename(root / "bin" / "vorlane.new", probe.installed());

    EXPECT_EQ(probe.finish(), "on reads-on\n");
    EXPECT_NE(read_file(root / "config" / "autostart" / "Vorlane.desktop")
                  .find("\nExec=\"" + probe.installed().string() + "\"\n"),
              std::string::npos);
}

TEST(ReplacedProgram, ProgramRemovedWithoutReplacementIsNotFound) {
    TempFolder root;
    RunningProbe probe(root);
    fs::remove(probe.installed());

    EXPECT_EQ(probe.finish(), "Application introuvable. reads-off\n");
    EXPECT_FALSE(fs::exists(root / "config" / "autostart" / "Vorlane.desktop"));
}

}  // namespace
}  // namespace vorlane::testing
