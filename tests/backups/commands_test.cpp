#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "app/dispatcher.hpp"
#include "backups/backup_lock.hpp"
#include "backups/layout.hpp"
#include "backups/open_backup.hpp"
#include "backups/pending_restore.hpp"
#include "backups/scheduler.hpp"
#include "backups/write_backup.hpp"
#include "database_files.hpp"
#include "support/app_fixture.hpp"
#include "support/sqlite.hpp"
#include "support/task_limit.hpp"

namespace vorlane::backups {
namespace {

using testing::connect_database;
using testing::make_database;
using testing::read_file;
using testing::write_file;

class BackupCommands : public testing::AppFixture {
protected:
    // Starts a call as the page does; the future holds its answer.
    std::future<shell::Answer> start_call(const std::string& name, const json& arguments = json::object()) {
        auto answer = std::make_shared<std::promise<shell::Answer>>();
        auto future = answer->get_future();
        shell::Invocation invocation{
            name, arguments, shell::Responder([answer](shell::Answer a) { answer->set_value(std::move(a)); }), &app_};
        EXPECT_TRUE(dispatch_command(invocation));
        return future;
    }
    // Connects a bot database `bot.sqlite` that holds "x", and writes a backup that holds it.
    std::filesystem::path bot_database() { return data_dir() / "bot.sqlite"; }
    Manifest back_up_a_connected_bot() {
        make_database(bot_database(), {"x"});
        connect_database(data_dir(), "12345678901234567", bot_database());
        auto backup = write_backup(data_dir());
        EXPECT_TRUE(backup.ok()) << backup.message().value_or("");
        return backup ? *backup : Manifest{};
    }
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        const auto status = call_ok("backup_status");
        for (const auto& backup : status["backups"]) ids.push_back(backup["id"]);
        return ids;
    }
};

TEST_F(BackupCommands, SaveSettingsChecksTheRecordThenTheRange) {
    const char* refused_by_the_framework[] = {
        R"({})",
        R"({"settings":{"enabled":true,"intervalHours":24.0,"retention":5}})",
        R"({"settings":{"enabled":true,"intervalHours":24,"retention":5,"x":1}})",
        R"({"settings":{"intervalHours":24,"retention":5}})",
        R"({"settings":{"enabled":true,"intervalHours":4294967296,"retention":5}})",
        R"({"settings":{"enabled":true,"intervalHours":-1,"retention":5}})",
        R"({"settings":{"enabled":true,"intervalHours":-0,"retention":5}})",
        R"({"settings":[true,24]})",
        R"({"settings":"on"})",
    };
    for (const auto* arguments : refused_by_the_framework) {
        const auto message = call_error("save_backup_settings", json::parse(arguments));
        EXPECT_NE(message.find("settings"), std::string::npos) << arguments << ": " << message;
    }
    for (const auto* out_of_range : {R"({"settings":{"enabled":true,"intervalHours":24,"retention":4294967296}})",
                                     R"({"settings":{"enabled":true,"intervalHours":0,"retention":5}})",
                                     R"({"settings":{"enabled":true,"intervalHours":169,"retention":5}})",
                                     R"({"settings":{"enabled":true,"intervalHours":1,"retention":101}})"}) {
        EXPECT_EQ(call_error("save_backup_settings", json::parse(out_of_range)),
                  "Intervalle : 1 à 168 heures ; conservation : 1 à 100 sauvegardes.");
    }
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "backup-settings.json"));

    EXPECT_EQ(call_ok("save_backup_settings", json::parse(R"({"botId":"x","settings":[true,12,5]})")), nullptr);
    EXPECT_EQ(read_file(data_dir() / "backup-settings.json"), R"({"enabled":true,"intervalHours":12,"retention":5})");
    EXPECT_EQ(call_ok("backup_status")["settings"], (json{{"enabled", true}, {"intervalHours", 12}, {"retention", 5}}));
}

TEST_F(BackupCommands, StatusOfAFirstStartAndAfterBackups) {
    const auto first = call("backup_status", {{"botId", "legacy"}});
    ASSERT_TRUE(first && first->ok);
    EXPECT_EQ(first->json,
              R"({"backups":[],"directory":")" + data_dir().string() +
                  R"(/backups","restoreResult":null,"settings":{"enabled":false,"intervalHours":24,"retention":10}})");
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "backups"));

    make_database(data_dir() / "bot.sqlite", {"x"});
    connect_database(data_dir(), "12345678901234567", data_dir() / "bot.sqlite");
    EXPECT_EQ(call_ok("create_backup", {{"botId", "other"}}), nullptr);
    std::filesystem::create_directories(data_dir() / "backups" / "backup-1-1");  // unfinished, never listed
    const auto status = call_ok("backup_status");
    ASSERT_EQ(status["backups"].size(), 1u);
    EXPECT_EQ(status["backups"][0]["files"], 3);
    EXPECT_TRUE(status["backups"][0]["createdAt"].is_number_unsigned());

    const struct {
        std::string content;
        json shown;
    } results[] = {{"", ""}, {"Sauvegarde restaurée.\n", "Sauvegarde restaurée.\n"}, {"\xC3", nullptr}};
    for (const auto& r : results) {
        write_file(data_dir() / "restore-result.txt", r.content);
        EXPECT_EQ(call_ok("backup_status")["restoreResult"], r.shown);
        EXPECT_EQ(call_ok("backup_status")["restoreResult"], r.shown);
    }
}

TEST_F(BackupCommands, CreateBackupPrunesToTheSavedRetention) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call_ok("create_backup"), nullptr);
    EXPECT_EQ(listed_ids().size(), 3u);
    call_ok("save_backup_settings", json::parse(R"({"settings":{"enabled":false,"intervalHours":24,"retention":1}})"));
    EXPECT_EQ(call_ok("create_backup"), nullptr);
    const auto ids = listed_ids();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data_dir() / "backups"), {}), 1);

    // A failing write answers its sentence and prunes nothing; the lock is free again afterwards.
    connect_database(data_dir(), "12345678901234567", data_dir() / "missing.sqlite");
    EXPECT_EQ(call_error("create_backup"), "Base de sauvegarde inaccessible.");
    EXPECT_EQ(call_error("create_backup"), "Base de sauvegarde inaccessible.");
    EXPECT_EQ(listed_ids(), ids);
}

TEST_F(BackupCommands, TwoBackupsAtOnceOneIsRefused) {
    // A bot database locked by another connection keeps the first backup waiting in its check.
    make_database(data_dir() / "bot.sqlite", {"x"});
    connect_database(data_dir(), "12345678901234567", data_dir() / "bot.sqlite");
    auto locker = sqlite::Connection::open((data_dir() / "bot.sqlite").string(), SQLITE_OPEN_READWRITE, 0);
    ASSERT_TRUE(locker.ok());
    auto lock = sqlite::Transaction::begin(*locker, sqlite::Transaction::Kind::exclusive);
    ASSERT_TRUE(lock.ok());

    auto one = start_call("create_backup");
    auto two = start_call("create_backup");
    // The refused call answers at once; the other waits for the database.
    std::future<shell::Answer>* pending = nullptr;
    shell::Answer refused{};
    while (pending == nullptr) {
        if (one.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) {
            refused = one.get();
            pending = &two;
        } else if (two.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) {
            refused = two.get();
            pending = &one;
        }
    }
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, json_string("Une sauvegarde est déjà en cours."));
    ASSERT_TRUE(lock->rollback().ok());
    const auto answer = pending->get();
    EXPECT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(listed_ids().size(), 1u);
    EXPECT_EQ(call_ok("create_backup"), nullptr);
}

TEST_F(BackupCommands, ABrokenLockRefusesEveryLaterBackup) {
    try {
        auto held = backup_lock(app_).try_take();
        ASSERT_TRUE(held);
        throw std::runtime_error("fault while holding the lock");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(call_error("create_backup"), "Une sauvegarde est déjà en cours.");
    EXPECT_EQ(call_error("create_backup"), "Une sauvegarde est déjà en cours.");
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "backups"));
}

TEST_F(BackupCommands, RestoreRefusalsLeaveThePendingFileAlone) {
    const auto backup = write_backup(data_dir());
    ASSERT_TRUE(backup.ok());
    write_file(data_dir() / "restore-pending.txt", "earlier");
    const struct {
        std::string id;
        std::string message;
    } cases[] = {
        {" " + backup->id, "Sauvegarde invalide."},
        {backup->id + "\n", "Sauvegarde invalide."},
        {"backup-", "Sauvegarde invalide."},
        {"backup-1-1", "Sauvegarde introuvable."},
    };
    for (const auto& c : cases) EXPECT_EQ(call_error("restore_backup", {{"id", c.id}}), c.message);
    EXPECT_NE(call_error("restore_backup", json::object()).find("id"), std::string::npos);
    EXPECT_EQ(read_file(data_dir() / "restore-pending.txt"), "earlier");

    // The pending file cannot be written (a folder stands in its way).
    std::filesystem::remove(data_dir() / "restore-pending.txt");
    std::filesystem::create_directory(data_dir() / "restore-pending.txt");
    EXPECT_EQ(call_error("restore_backup", {{"id", backup->id}}), "Préparation de restauration impossible.");
    EXPECT_FALSE(app_.restart_requested());
}

// Named pipes that no one writes to, where the backups read files: each is a file that cannot be read,
// and no command, nor the restore at start, waits on one.
TEST_F(BackupCommands, NamedPipesAreFilesThatCannotBeReadAndAreNeverWaitedOn) {
    const auto bot = bot_database();
    const auto backup = back_up_a_connected_bot();
    std::filesystem::remove(bot);
    const std::vector<std::filesystem::path> pipes = {
        data_dir() / "backups" / "backup-1-1" / "manifest.json",
        data_dir() / "backup-settings.json",
        data_dir() / "restore-result.txt",
        bot,
    };
    for (const auto& pipe : pipes) testing::make_pipe(pipe);
    const auto answer_of = [&pipes, this](const std::string& name) {
        auto answer = start_call(name);
        EXPECT_TRUE(testing::ends_without_a_writer(answer, pipes)) << name << " waited on a pipe";
        return answer.get();
    };

    const auto status = json::parse(answer_of("backup_status").json);
    EXPECT_EQ(status["backups"].size(), 1u);
    EXPECT_EQ(status["restoreResult"], nullptr);
    EXPECT_EQ(status["settings"], (json{{"enabled", false}, {"intervalHours", 24}, {"retention", 10}}));
    EXPECT_EQ(answer_of("create_backup").json, json_string("Base de sauvegarde inaccessible."));
    std::filesystem::remove(bot);
    make_database(bot, {"x"});
    EXPECT_TRUE(answer_of("create_backup").ok);  // and prunes past the pipes

    // The restore at start: a pending file, a manifest or a database copy that is a pipe.
    const auto copy = data_dir() / "backups" / backup.id / "database-12345678901234567.sqlite";
    std::filesystem::remove(copy);
    testing::make_pipe(copy);
    const auto pending = data_dir() / "restore-pending.txt";
    const auto start = [&] {
        auto started = std::async(std::launch::async, [this] { backups::apply_pending_restore(data_dir()); });
        std::vector<std::filesystem::path> all = pipes;
        all.insert(all.end(), {copy, pending});
        EXPECT_TRUE(testing::ends_without_a_writer(started, all)) << "the start waited on a pipe";
    };
    testing::make_pipe(pending);
    start();
    EXPECT_EQ(std::filesystem::status(pending).type(), std::filesystem::file_type::fifo) << "unread, so left";
    std::filesystem::remove(pending);
    write_file(pending, "backup-1-1");
    start();
    EXPECT_EQ(read_file(data_dir() / "restore-result.txt"), "Manifeste inaccessible.");
    write_file(pending, backup.id);
    start();
    EXPECT_EQ(read_file(data_dir() / "restore-result.txt"), "Base de sauvegarde inaccessible.");
    EXPECT_EQ(testing::read_values(bot), std::vector<std::string>{"x"});
}

// A rollback journal that is a named pipe beside a database, live or copied: SQLite opens the journal
// before it reads the database, so the database is one that cannot be reached, never one waited on.
TEST_F(BackupCommands, DatabasesWhoseJournalIsANamedPipeAreNeverWaitedOn) {
    const auto bot = bot_database();
    const auto backup = back_up_a_connected_bot();
    const std::filesystem::path live_journal = bot.string() + "-journal";
    const auto copy_journal = data_dir() / "backups" / backup.id / "database-12345678901234567.sqlite-journal";
    const std::vector<std::filesystem::path> pipes = {live_journal, copy_journal};

    testing::make_pipe(live_journal);
    auto answer = start_call("create_backup");
    ASSERT_TRUE(testing::ends_without_a_writer(answer, pipes)) << "the backup waited on the journal";
    EXPECT_EQ(answer.get().json, json_string("Base de sauvegarde inaccessible."));
    std::filesystem::remove(live_journal);

    testing::make_pipe(copy_journal);
    write_file(data_dir() / "restore-pending.txt", backup.id);
    auto started = std::async(std::launch::async, [this] { backups::apply_pending_restore(data_dir()); });
    ASSERT_TRUE(testing::ends_without_a_writer(started, pipes)) << "the start waited on the journal";
    EXPECT_EQ(read_file(data_dir() / "restore-result.txt"), "Base de sauvegarde inaccessible.");
    EXPECT_EQ(testing::read_values(bot), std::vector<std::string>{"x"});
}

// Records the id, asks for a restart and never answers; run in a process of its own, which ends here.
void request_restore_and_exit(shell::HeadlessApp& app, const std::filesystem::path& data_dir, const std::string& id) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    shell::Invocation invocation{"restore_backup",
                                 {{"botId", "legacy"}, {"id", id}},
                                 shell::Responder([answered](shell::Answer) { *answered = true; }),
                                 &app};
    dispatch_command(invocation);
    for (int i = 0; i < 2000 && !app.restart_requested(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool recorded = read_file(data_dir / "restore-pending.txt") == id;
    std::_Exit(app.restart_requested() && recorded && !*answered ? 0 : 1);
}

TEST_F(BackupCommands, RestoreRecordsTheIdAndRestartsWithoutAnswering) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto backup = write_backup(data_dir());
    ASSERT_TRUE(backup.ok());
    EXPECT_EXIT(request_restore_and_exit(app_, data_dir(), backup->id), ::testing::ExitedWithCode(0), "");
}

// Ends a scripted run of the scheduler.
struct NoMoreChecks {};

// Runs the scheduler for exactly one check, made after its wait at the wall-clock time `now`.
void check_once_at(shell::AppHandle& app, std::uint64_t now) {
    int waits = 0;
    const SchedulerClock clock{[&waits] {
                                   if (waits++ == 1) throw NoMoreChecks{};
                               },
                               [now] { return now; }};
    EXPECT_THROW(run_backup_scheduler(app, clock), NoMoreChecks);
}

TEST_F(BackupCommands, SchedulerWritesWhenTheNewestBackupIsOldEnough) {
    const auto cycle_at = [this](std::uint64_t now) { check_once_at(app_, now); };
    // Disabled (no settings file): nothing, whatever the age.
    cycle_at(UINT64_MAX);
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "backups"));

    call_ok("save_backup_settings", json::parse(R"({"settings":{"enabled":true,"intervalHours":2,"retention":2}})"));
    cycle_at(0);  // no backup yet: due at once
    ASSERT_EQ(listed_ids().size(), 1u);
    const std::uint64_t newest = call_ok("backup_status")["backups"][0]["createdAt"];
    const std::uint64_t interval = 2 * 3'600'000;

    cycle_at(newest + interval - 1);  // one millisecond short
    EXPECT_EQ(listed_ids().size(), 1u);
    cycle_at(newest - 1000);  // the clock was set back: counts as brand new
    EXPECT_EQ(listed_ids().size(), 1u);
    {
        auto held = backup_lock(app_).try_take();  // a manual backup is running
        cycle_at(newest + interval);
        EXPECT_EQ(listed_ids().size(), 1u);
    }
    cycle_at(newest + interval);  // exactly the interval
    EXPECT_EQ(listed_ids().size(), 2u);
    const std::uint64_t second = call_ok("backup_status")["backups"][0]["createdAt"];
    cycle_at(second + interval);
    EXPECT_EQ(listed_ids().size(), 2u);  // pruned to the retention
}

// The program's exit ends the process without waiting for a backup: one begun after it would be cut
// short and leave its unfinished folder behind.
TEST_F(BackupCommands, SchedulerBeginsNoBackupOnceTheExitHasBegun) {
    call_ok("save_backup_settings", json::parse(R"({"settings":{"enabled":true,"intervalHours":1,"retention":2}})"));
    state().begin_exit();
    check_once_at(app_, UINT64_MAX);
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "backups"));
}

// A thread that the system refuses while a backup is written, by the scheduler or the command: that
// backup is refused, and the next ones are written.
TEST_F(BackupCommands, AThreadRefusedDuringABackupRefusesThatBackupAlone) {
    call_ok("save_backup_settings", json::parse(R"({"settings":{"enabled":true,"intervalHours":1,"retention":10}})"));
    {
        const auto limit = testing::TaskLimit::enter(std::nullopt);
        if (!limit) GTEST_SKIP() << "no pids cgroup can be made here (cgroups v1 or v2, as root)";
        ASSERT_FALSE(testing::can_start_a_thread());
        check_once_at(app_, 0);  // due: there is no backup yet
        EXPECT_EQ(call_error("create_backup"), "Trop de tâches en cours : réessayez dans un instant.");
    }
    EXPECT_EQ(listed_ids().size(), 0u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data_dir() / "backups"), {}), 0);
    EXPECT_EQ(call_ok("create_backup"), nullptr);
    EXPECT_EQ(listed_ids().size(), 1u);
    check_once_at(app_, UINT64_MAX);  // the scheduler's next check
    EXPECT_EQ(listed_ids().size(), 2u);
}

// The largest memory that this process has held since the peak was last restarted, in bytes.
std::size_t peak_memory_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;  // given in kB
    }
    return 0;
}

bool restart_peak_memory() {
    std::ofstream clear_refs("/proc/self/clear_refs");
    clear_refs << "5";
    clear_refs.flush();
    return clear_refs.good();
}

// A manifest far larger than any that a backup writes (a sparse file of 1 GiB): a backup that cannot
// be read, which the status lists no more than it reads it into memory.
TEST_F(BackupCommands, AManifestFarLargerThanAnyWrittenIsNotRead) {
    EXPECT_EQ(call_ok("create_backup"), nullptr);
    const auto listed = listed_ids();
    const auto huge = data_dir() / "backups" / "backup-1-1" / "manifest.json";
    write_file(huge, serialize_manifest({"backup-1-1", 1, {}}));
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);

    ASSERT_TRUE(restart_peak_memory());
    const auto before = peak_memory_bytes();
    EXPECT_EQ(listed_ids(), listed);
    EXPECT_LT(peak_memory_bytes() - before, std::size_t{64} << 20);
    EXPECT_EQ(open_backup(data_dir(), "backup-1-1").message(), "Manifeste inaccessible.");
}

TEST(SchedulerRule, DueRule) {
    const BackupSettings on{true, 1, 10};
    const std::vector<Manifest> newest_at_1000{{"backup-1-1", 1000, {}}, {"backup-0-1", 5, {}}};
    EXPECT_TRUE(backup_is_due(on, {}, 0));
    EXPECT_FALSE(backup_is_due({false, 1, 10}, {}, 0));
    EXPECT_FALSE(backup_is_due(on, newest_at_1000, 1000 + 3'599'999));
    EXPECT_TRUE(backup_is_due(on, newest_at_1000, 1000 + 3'600'000));
    EXPECT_FALSE(backup_is_due(on, newest_at_1000, 0));
    EXPECT_TRUE(backup_is_due({true, 168, 10}, newest_at_1000, 1000 + 604'800'000));
}

}  // namespace
}  // namespace vorlane::backups
