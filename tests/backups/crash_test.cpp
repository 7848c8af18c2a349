// Backups and restores killed part-way for real, on databases of a few hundred MB, and the start or
// backup that comes next; backups raced by another process that puts files in their folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "backups/backup_list.hpp"
#include "backups/layout.hpp"
#include "backups/write_backup.hpp"
#include "database_files.hpp"
#include "support/unique_fd.hpp"

extern char** environ;

namespace vorlane::backups {
namespace {

using testing::add_bulk;
using testing::DataFolder;
using testing::read_file;
using testing::read_values;
using testing::run_sql;
using testing::write_file;
using Values = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr const char* restored = "Sauvegarde restaurée. Les tokens restent ceux du coffre Windows.";

// `backups_runner` with these arguments, killed when it goes away.
class Runner {
public:
    Runner(const std::string& mode, const fs::path& data_dir) {
        const std::string program = BACKUP_RUNNER, folder = data_dir.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(mode.c_str()),
                        const_cast<char*>(folder.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ), 0);
    }
    ~Runner() { kill(); }
    bool running() {
        if (pid_ == 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == 0) return true;
        pid_ = 0;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    void kill() {
        if (pid_ == 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    int wait() {
        while (running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return exit_code_;
    }

private:
    pid_t pid_ = 0;
    int exit_code_ = -1;
};

// Waits, polling every millisecond, until `reached` holds while the runner runs (two minutes at most).
bool wait_until(Runner& runner, const std::function<bool()>& reached) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (runner.running() && std::chrono::steady_clock::now() < give_up) {
        if (reached()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Waits until `reached` holds while the runner runs, and kills it there.
bool kill_when(Runner& runner, const std::function<bool()>& reached) {
    if (!wait_until(runner, reached)) return false;
    runner.kill();
    return true;
}

std::uintmax_t size_of(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : size;
}

// The backups folder's entries whose manifest is missing.
std::vector<fs::path> unfinished_folders(const fs::path& data_dir) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(backups_folder(data_dir), error)) {
        if (!fs::exists(entry.path() / "manifest.json")) folders.push_back(entry.path());
    }
    return folders;
}

class CrashedRestore : public ::testing::Test {
protected:
    void SetUp() override {
        add_bulk(data_ / "vorlane.db", 200);
        add_bulk(data_ / "engine.db", 60);
        testing::make_database(bot(), {"bot-old"});
        testing::connect_database(data_.path(), "12345678901234567", bot());
        auto written = write_backup(data_.path());
        ASSERT_TRUE(written.ok()) << written.message().value_or("");
        chosen_ = written->id;
        // What the program did since, kept as the live files that each round starts from.
        run_sql(data_ / "vorlane.db", "INSERT INTO items VALUES('settings-2'); PRAGMA wal_checkpoint(TRUNCATE);");
        run_sql(data_ / "engine.db", "INSERT INTO items VALUES('engine-2')");
        run_sql(bot(), "INSERT INTO items VALUES('bot-new')");
        fs::create_directories(pristine());
        for (const auto& file : live_files()) fs::copy_file(file, pristine() / file.filename());
    }

    fs::path bot() const { return data_.root / "bot.sqlite"; }
    fs::path pristine() const { return data_.root / "pristine"; }
    std::vector<fs::path> live_files() const { return {data_ / "vorlane.db", data_ / "engine.db", bot()}; }

    // The live files as the program left them, the chosen backup alone in the backups folder, and
    // the restore requested.
    void start_over() {
        for (const auto& file : live_files()) {
            for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix);
            fs::copy_file(pristine() / file.filename(), file, fs::copy_options::overwrite_existing);
        }
        for (const auto& entry : fs::directory_iterator(data_ / "backups")) {
            if (entry.path().filename() != chosen_) fs::remove_all(entry.path());
        }
        fs::remove(data_ / "restore-journal.json");
        fs::remove(data_ / "restore-result.txt");
        write_file(data_ / "restore-pending.txt", chosen_);
    }

    bool copying_begun() const {
        return fs::exists(data_ / "restore-journal.json") &&
               read_file(data_ / "restore-journal.json").find("\"safety\":\"backup-") != std::string::npos;
    }

    // The next start, run to its end: it must leave no journal, no pending file and no leftover.
    std::string next_start() {
        Runner start("restore", data_.path());
        EXPECT_EQ(start.wait(), 0);
        EXPECT_FALSE(fs::exists(data_ / "restore-journal.json"));
        EXPECT_FALSE(fs::exists(data_ / "restore-pending.txt"));
        EXPECT_TRUE(unfinished_folders(data_.path()).empty());
        return read_file(data_ / "restore-result.txt");
    }

    void expect_live(const Values& settings, const Values& engine, const Values& bot_values) {
        EXPECT_EQ(read_values(data_ / "vorlane.db"), settings);
        EXPECT_EQ(read_values(data_ / "engine.db"), engine);
        EXPECT_EQ(read_values(bot()), bot_values);
    }

    DataFolder data_;
    std::string chosen_;
};

TEST_F(CrashedRestore, TheNextStartFinishesIt) {
    const struct {
        std::string moment;
        std::function<bool()> reached;
    } moments[] = {
        {"while the safety backup is written",
         [this] {
             for (const auto& folder : unfinished_folders(data_.path())) {
                 if (size_of(folder / "vorlane.db") > 20'000'000) return true;
             }
             return false;
         }},
        {"as soon as copying has begun", [this] { return copying_begun(); }},
        {"with the settings database half copied",
         [this] { return copying_begun() && size_of(data_ / "vorlane.db-wal") > 80'000'000; }},
        {"while the engine database is copied",
         [this] { return copying_begun() && fs::exists(data_ / "engine.db-journal"); }},
    };
    for (const auto& m : moments) {
        start_over();
        {
            Runner restore("restore", data_.path());
            ASSERT_TRUE(kill_when(restore, m.reached)) << m.moment << ": the restore ended before that moment";
        }
        EXPECT_FALSE(fs::exists(data_ / "restore-result.txt")) << m.moment;

        EXPECT_EQ(next_start(), restored) << m.moment;
        expect_live({"settings-1"}, {"engine-1"}, {"bot-old"});
        // One safety backup, holding the databases as they were before the restore.
        const auto backups = list_backups(data_.path());
        ASSERT_EQ(backups.size(), 2u) << m.moment;
        const auto safety = backup_folder(data_.path(), backups[0].id);
        EXPECT_EQ(read_values(safety / "vorlane.db"), (Values{"settings-1", "settings-2"})) << m.moment;
        EXPECT_EQ(read_values(safety / "engine.db"), (Values{"engine-1", "engine-2"})) << m.moment;
    }
}

TEST_F(CrashedRestore, TheNextStartRollsBackWhatCannotBeFinished) {
    start_over();
    {
        Runner restore("restore", data_.path());
        ASSERT_TRUE(
            kill_when(restore, [this] { return copying_begun() && size_of(data_ / "vorlane.db-wal") > 80'000'000; }));
    }
    // The chosen backup is gone by the next start: the safety backup is put back instead.
    fs::remove_all(backup_folder(data_.path(), chosen_));

    EXPECT_EQ(
        next_start(),
        "Restauration interrompue : bases occupées. Les données ont été rétablies depuis la sauvegarde de secours.");
    expect_live({"settings-1", "settings-2"}, {"engine-1", "engine-2"}, {"bot-old", "bot-new"});
}

TEST(CrashedBackup, TheNextBackupRemovesWhatAKilledOneLeftAndNothingElse) {
    DataFolder data;
    add_bulk(data / "vorlane.db", 100);
    fs::path leftover;
    {
        Runner backup("backup", data.path());
        ASSERT_TRUE(kill_when(backup, [&] {
            for (const auto& folder : unfinished_folders(data.path())) {
                if (size_of(folder / "vorlane.db") > 10'000'000) {
                    leftover = folder;
                    return true;
                }
            }
            return false;
        }));
    }
    ASSERT_TRUE(fs::exists(leftover));
    // A backup that another writer is still making, and what is no backup at all.
    const auto running = data / "backups" / "backup-1-1";
    fs::create_directories(running);
    const int lock = ::open(running.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    write_file(data / "backups" / "notes" / "readme.txt", "mine");

    const auto written = write_backup(data.path());
    ASSERT_TRUE(written.ok()) << written.message().value_or("");
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(data / "backups" / "notes" / "readme.txt"));
    EXPECT_EQ(list_backups(data.path()).size(), 1u);
    ::close(lock);
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// What a killed backup left is cleared by the next one; what a user put among the backups is theirs,
// and so is every folder that no writer made, whatever its name and content.
TEST(CrashedBackup, TheCleanUpRemovesOnlyTheFilesABackupWroteInItsOwnFolder) {
    DataFolder data;
    const auto backups = data / "backups";
    write_file(data.root / "outside.db", "outside");
    const std::vector<std::string> written = {"vorlane.db", "engine.db", "database-12345678901234567.sqlite",
                                              "vorlane.db-journal", ".manifest.json.a1B2c3"};
    const struct {
        std::string folder;
        bool by_a_writer;                  // a backup killed right after it made the folder
        std::vector<std::string> written;  // as a backup names them
        std::vector<std::string> users;    // anything else
    } cases[] = {
        {"backup-2024-01-15", false, {"vorlane.db"}, {"notes.txt"}},  // a user's dated copy
        {"backup-1-1", false, written, {}},                           // named exactly like a backup
        {"backup-2-2", true, written, {}},
        {"backup-3-3", true, written, {"notes.txt", "photos/cat.jpg", "database-1.sqlite"}},
        {"backup-4-4", true, {}, {"vorlane.db"}},  // a link to a file elsewhere
    };
    for (const auto& c : cases) {
        if (c.by_a_writer) {
            fs::create_directories(backups);
            Runner claim("claim", backups / c.folder);
            ASSERT_EQ(claim.wait(), 0) << c.folder;
        }
        for (const auto& name : c.written) write_file(backups / c.folder / name, "copy");
        for (const auto& name : c.users) write_file(backups / c.folder / name, "mine");
    }
    fs::remove(backups / "backup-4-4" / "vorlane.db");
    fs::create_symlink(data.root / "outside.db", backups / "backup-4-4" / "vorlane.db");
    // A copy of a killed backup's folder, made by a user: the copy is no writer's.
    fs::copy(backups / "backup-2-2", backups / "backup-5-5", fs::copy_options::recursive);
    const auto copied = names_in(backups / "backup-5-5");

    ASSERT_TRUE(write_backup(data.path()).ok());
    EXPECT_EQ(names_in(backups / "backup-2024-01-15"), (Values{"notes.txt", "vorlane.db"}));
    EXPECT_EQ(read_file(backups / "backup-2024-01-15" / "vorlane.db"), "copy");
    EXPECT_EQ(names_in(backups / "backup-1-1"), (Values{".manifest.json.a1B2c3", "database-12345678901234567.sqlite",
                                                        "engine.db", "vorlane.db", "vorlane.db-journal"}));
    EXPECT_FALSE(fs::exists(backups / "backup-2-2"));
    EXPECT_EQ(names_in(backups / "backup-3-3"), (Values{"database-1.sqlite", "notes.txt", "photos"}));
    EXPECT_EQ(read_file(backups / "backup-3-3" / "notes.txt"), "mine");
    EXPECT_EQ(names_in(backups / "backup-4-4"), Values{"vorlane.db"});
    EXPECT_EQ(read_file(data.root / "outside.db"), "outside");
    EXPECT_EQ(names_in(backups / "backup-5-5"), copied);
    EXPECT_EQ(copied.size(), written.size() + 1) << "the copy holds what the killed backup left";
}

// A file that another process puts in the place of a copy while the backup is written (the folder
// is there, the copy not yet): that copy fails, and with it the backup, which neither waits for ever
// on a named pipe, read or not, nor writes through a link over a file elsewhere.
TEST(RacedBackup, AFileThatTakesACopysPlaceFailsTheBackup) {
    const struct {
        const char* kind;
        // Puts the file in place; gives what the other process keeps open meanwhile.
        std::function<UniqueFd(const fs::path& copy, const fs::path& elsewhere)> put;
    } kinds[] = {
        {"a named pipe",
         [](const fs::path& copy, const fs::path&) {
             testing::make_pipe(copy);
             return UniqueFd();
         }},
        {"a named pipe that another process reads",
         [](const fs::path& copy, const fs::path&) {
             testing::make_pipe(copy);
             return UniqueFd(::open(copy.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
         }},
        {"a link to a file elsewhere",
         [](const fs::path& copy, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere, copy);
             return UniqueFd();
         }},
    };
    for (const auto& kind : kinds) {
        DataFolder data;
        add_bulk(data / "vorlane.db", 30);  // copied first, while the file is put in place
        const auto bot = data.root / "bot.sqlite";
        testing::make_database(bot, {"bot"});  // a rollback journal: its bytes are copied
        testing::connect_database(data.path(), "12345678901234567", bot);
        const auto elsewhere = data.root / "notes.txt";
        write_file(elsewhere, "mine");

        Runner backup("backup", data.path());
        fs::path folder;
        ASSERT_TRUE(wait_until(backup, [&] {
            const auto folders = unfinished_folders(data.path());
            if (!folders.empty()) folder = folders.front();
            return !folders.empty();
        })) << kind.kind;
        const auto held = kind.put(folder / "database-12345678901234567.sqlite", elsewhere);
        const auto waited_for = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        EXPECT_FALSE(kill_when(backup, [&] { return std::chrono::steady_clock::now() > waited_for; }))
            << kind.kind << ": the backup waited on it";
        EXPECT_EQ(backup.wait(), 1) << kind.kind;
        EXPECT_TRUE(list_backups(data.path()).empty()) << kind.kind;
        EXPECT_TRUE(read_file(elsewhere) == "mine") << kind.kind << ": written over";
    }
}

}  // namespace
}  // namespace vorlane::backups
