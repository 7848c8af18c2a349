/*
 * Tests the load_preferences and save_preferences commands through the app fixture. Preferences
 * are kept as one JSON row under the key "preferences", and the auto-start flag is kept separately
 * per profile under "auto-start:<id>". The start-up choice is not stored in the database at all:
 * it is the presence of an autostart desktop entry under the config folder. Loading reads that
 * entry, counting it as on only when its [Desktop Entry] group runs the program's own quoted path
 * and is not hidden or disabled. Saving validates everything first, then writes or removes the
 * entry, and puts the entry back if the database write fails.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/folders.hpp"
#include "settings/token_vault.hpp"
#include "support/app_fixture.hpp"
#include "support/keyring_calls.hpp"

namespace vorlane {
namespace {

using testing::read_file;
using testing::write_file;

class PreferencesCommands : public testing::AppFixture {
protected:
    // The file whose presence and contents decide startWithWindows.
    std::filesystem::path entry() const { return config_dir() / "autostart" / "Vorlane.desktop"; }
    // The Exec value an entry must carry to count as this program's own, which is the executable
    // path wrapped in double quotes.
    std::string own_command_line() const { return "\"" + platform::executable_path()->string() + "\""; }
    std::string setting(const std::string& key) {
        auto db = state().settings_db.lock();
        auto statement = sqlite::Statement::prepare(*db, "SELECT value FROM settings WHERE key=?1");
        statement->bind(1, key);
        return statement->step() == sqlite::Step::row ? statement->text(0).value_or("?") : "<none>";
    }
    // Keys are listed in the order the commands answer them, so comparisons against literal JSON
    // strings hold.
    json preferences(const char* language, bool tray, bool start, bool auto_start) {
        return {{"language", language},
                {"minimizeToTray", tray},
                {"startWithWindows", start},
                {"autoStartBot", auto_start}};
    }
    // Stores a minimal profile config, without memberEvents, under a settings key such as
    // "bot:b-2", which is enough for auto-start to accept the profile once a token exists.
    void configure(const std::string& key) {
        execute_sql("INSERT INTO settings VALUES('" + key +
                    R"(','{"applicationId":"1","guildId":"","minimizeToTray":true}'))");
    }
};

// With an empty database and a null botId, every field takes its default and no entry file exists.
TEST_F(PreferencesCommands, FirstStartAnswersTheDefaults) {
    EXPECT_EQ(call("load_preferences", {{"botId", nullptr}})->json,
              R"({"language":"fr","minimizeToTray":true,"startWithWindows":false,"autoStartBot":false})");
}

// Without a preferences row, minimizeToTray comes from the legacy profile's config, stored under
// "bot". Once that config stops decoding (applicationId is a number), load fails instead of
// falling back to a default.
TEST_F(PreferencesCommands, WithoutARowMinimizeToTrayFollowsTheDefaultProfile) {
    execute_sql(R"(INSERT INTO settings VALUES('bot','{"applicationId":"1","guildId":"","minimizeToTray":false}'))");
    EXPECT_EQ(call_ok("load_preferences")["minimizeToTray"], false);
    execute_sql(R"(UPDATE settings SET value='{"applicationId":1}' WHERE key='bot')");
    EXPECT_EQ(call_error("load_preferences"), "Configuration invalide.");
}

TEST_F(PreferencesCommands, SaveRoundTripsWithAutoStartPerProfile) {
    configure("bot:b-2");
    ASSERT_TRUE(testing::store_in_keyring(state().keyring, open_profile_token_entry("b-2"), "token"));
    const auto saved = preferences("en", false, false, true);
    // Save answers exactly the preferences it was given, including autoStartBot true.
    EXPECT_EQ(call_ok("save_preferences", {{"preferences", saved}, {"botId", "b-2"}}), saved);
    // The shared row always stores autoStartBot false, because the per-profile flag lives in its
    // own row, checked next.
    EXPECT_EQ(setting("preferences"),
              R"({"language":"en","minimizeToTray":false,"startWithWindows":false,"autoStartBot":false})");
    EXPECT_EQ(setting("auto-start:b-2"), "true");
    EXPECT_EQ(call_ok("load_preferences", {{"botId", "b-2"}}), saved);
    // Without a botId the legacy profile is read, which has no auto-start row, so the answer is
    // false even though b-2 is true.
    EXPECT_EQ(call_ok("load_preferences")["autoStartBot"], false);
}

// Stored values "TRUE" and "1" both read as false; only the exact text "true" turns the flag on.
TEST_F(PreferencesCommands, AutoStartReadsOnlyTheExactWordTrue) {
    execute_sql("INSERT INTO settings VALUES('auto-start:a','TRUE'),('auto-start:b','1'),('auto-start:c','true')");
    EXPECT_EQ(call_ok("load_preferences", {{"botId", "a"}})["autoStartBot"], false);
    EXPECT_EQ(call_ok("load_preferences", {{"botId", "b"}})["autoStartBot"], false);
    EXPECT_EQ(call_ok("load_preferences", {{"botId", "c"}})["autoStartBot"], true);
}

// A profile with no config and a profile with a config but no token are refused with the same
// message, and the refusal happens before the start-up entry or the preferences row is touched.
TEST_F(PreferencesCommands, AutoStartNeedsAConfigAndAReadableToken) {
    const auto wanted = preferences("fr", true, true, true);
    EXPECT_EQ(call_error("save_preferences", {{"preferences", wanted}, {"botId", "nocfg"}}),
              "Configurez le bot et son token avant le démarrage automatique.");
    configure("bot:notoken");
    EXPECT_EQ(call_error("save_preferences", {{"preferences", wanted}, {"botId", "notoken"}}),
              "Configurez le bot et son token avant le démarrage automatique.");
    EXPECT_FALSE(std::filesystem::exists(entry()));  // nothing changed, not even the start-up entry
    EXPECT_EQ(setting("preferences"), "<none>");
}

// The language check is exact, so uppercase, a trailing space and empty are all refused. Loading
// does not check it, so a stored "de" is answered as is.
TEST_F(PreferencesCommands, RefusesLanguagesOtherThanFrAndEn) {
    for (const char* language : {"FR", "fr ", "de", ""}) {
        EXPECT_EQ(call_error("save_preferences", {{"preferences", preferences(language, true, false, false)}}),
                  "Langue indisponible.");
    }
    // This stored row has no autoStartBot, yet it decodes; compare the row at the end of the file,
    // which lacks startWithWindows and fails.
    execute_sql(
        R"(INSERT INTO settings VALUES('preferences','{"language":"de","minimizeToTray":true,"startWithWindows":false}'))");
    EXPECT_EQ(call_ok("load_preferences")["language"], "de");
}

TEST_F(PreferencesCommands, StartupEntryOnOffAndAnotherProgram) {
    call_ok("save_preferences", {{"preferences", preferences("fr", true, true, false)}});
    const std::string written = read_file(entry());
    EXPECT_NE(written.find("Exec=" + own_command_line() + "\n"), std::string::npos) << written;
    EXPECT_EQ(call_ok("load_preferences")["startWithWindows"], true);

    call_ok("save_preferences", {{"preferences", preferences("fr", true, false, false)}});
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(call_ok("load_preferences")["startWithWindows"], false);

    // An entry that names another program reads as off. Saving off leaves it byte-for-byte, while
    // saving on takes the file over.
    const std::string other = "[Desktop Entry]\nType=Application\nName=Vorlane\nExec=\"/usr/bin/other\"\n";
    write_file(entry(), other);
    EXPECT_EQ(call_ok("load_preferences")["startWithWindows"], false);
    call_ok("save_preferences", {{"preferences", preferences("fr", true, false, false)}});
    EXPECT_EQ(read_file(entry()), other);  // left untouched
    call_ok("save_preferences", {{"preferences", preferences("fr", true, true, false)}});
    EXPECT_EQ(call_ok("load_preferences")["startWithWindows"], true);
}

// Hidden=true turns the entry off whatever the other key says. X-GNOME-Autostart-enabled=false
// turns it off only when Hidden is not true. Values other than true and false are ignored, and
// keys outside the [Desktop Entry] group are ignored.
TEST_F(PreferencesCommands, StartupEntrySwitchedOffByTheDesktopReadsAsOffAndTheProgramStillTurnsItOnAndOff) {
    struct Case {
        const char* keys;  // written after the program's own Exec line
        bool on;
    };
    const Case cases[] = {
        {"", true},
        {"Hidden=true\n", false},
        {"Hidden=false\n", true},
        {"X-GNOME-Autostart-enabled=false\n", false},
        {"X-GNOME-Autostart-enabled=true\n", true},
        {"Hidden=false\nX-GNOME-Autostart-enabled=false\n", false},
        {"Hidden=true\nX-GNOME-Autostart-enabled=true\n", false},
        // Not booleans to the desktop either, which then runs the entry.
        {"X-GNOME-Autostart-enabled=no\n", true},
        {"Hidden=yes\n", true},
        // The keys count only in the entry's own group.
        {"\n[Desktop Action quit]\nName=Quitter\nExec=/bin/true\nHidden=true\nX-GNOME-Autostart-enabled=false\n", true},
    };
    for (const auto& c : cases) {
        const std::string written =
            "[Desktop Entry]\nType=Application\nName=Vorlane\nExec=" + own_command_line() + "\n" + c.keys;
        write_file(entry(), written);
        EXPECT_EQ(call_ok("load_preferences")["startWithWindows"], c.on) << c.keys;

        // Turning the preference on writes the program's own entry, which the desktop runs.
        call_ok("save_preferences", {{"preferences", preferences("fr", true, true, false)}});
        const std::string rewritten = read_file(entry());
        // An entry that already reads as on is not rewritten. An entry that reads as off is
        // replaced with a fresh one carrying neither key.
        if (c.on) {
            EXPECT_EQ(rewritten, written) << "an entry already on is left as it is";
        } else {
            EXPECT_NE(rewritten.find("Exec=" + own_command_line() + "\n"), std::string::npos) << rewritten;
            EXPECT_EQ(rewritten.find("Hidden"), std::string::npos) << rewritten;
            EXPECT_EQ(rewritten.find("X-GNOME"), std::string::npos) << rewritten;
        }
        EXPECT_EQ(call_ok("load_preferences")["startWithWindows"], true) << c.keys;

        // Turning it off removes the entry.
        call_ok("save_preferences", {{"preferences", preferences("fr", true, false, false)}});
        EXPECT_FALSE(std::filesystem::exists(entry())) << c.keys;
        EXPECT_EQ(call_ok("load_preferences")["startWithWindows"], false) << c.keys;
    }
}

TEST_F(PreferencesCommands, StartupEntryNotInUtf8ReadsAsOffAndIsReplacedWhenTurnedOn) {
    // The first path holds bytes that are invalid in UTF-8, and the second is a lone lead byte
    // with no continuation byte; both make the entry read as off.
    for (const std::string exec : {"\"/usr/bin/\xFF\xFEother\"", "\xC3"}) {
        write_file(entry(), "[Desktop Entry]\nType=Application\nName=Vorlane\nExec=" + exec + "\n");
        EXPECT_EQ(call_ok("load_preferences")["startWithWindows"], false) << exec;
        call_ok("save_preferences", {{"preferences", preferences("fr", true, true, false)}});
        EXPECT_EQ(call_ok("load_preferences")["startWithWindows"], true) << exec;
    }
}

TEST_F(PreferencesCommands, StartupEntryWithoutACommandLineReadsAsOffAndIsReplacedWhenTurnedOn) {
    // None of these has an Exec line in the [Desktop Entry] group. The last one names the program
    // only inside an action group, which does not count.
    const std::string contents[] = {
        "",
        "# nothing yet\n",
        "[Desktop Entry]\nType=Application\nName=Vorlane\n",
        "[Desktop Action quit]\nExec=" + own_command_line() + "\n",
    };
    for (const auto& content : contents) {
        write_file(entry(), content);
        EXPECT_EQ(call_ok("load_preferences")["startWithWindows"], false) << content;
        call_ok("save_preferences", {{"preferences", preferences("fr", true, true, false)}});
        EXPECT_EQ(call_ok("load_preferences")["startWithWindows"], true) << content;
        call_ok("save_preferences", {{"preferences", preferences("fr", true, false, false)}});
        EXPECT_FALSE(std::filesystem::exists(entry())) << content;
    }
}

// An oversized entry (a 40000-character line) answers one error, and a file that does not parse as
// a key file answers another. Save is refused as well, and it stores no row.
TEST_F(PreferencesCommands, StartupEntryThatCannotBeReadStopsBothCommands) {
    write_file(entry(), "[Desktop Entry]\nExec=\"/x\"\n" + std::string(40000, '#') + "\n");
    EXPECT_EQ(call_error("load_preferences"), "Entrée de démarrage Windows invalide.");
    write_file(entry(), "not a key file");
    EXPECT_EQ(call_error("load_preferences"), "Lecture du démarrage Windows impossible.");
    EXPECT_EQ(call_error("save_preferences", {{"preferences", preferences("fr", true, true, false)}}),
              "Lecture du démarrage Windows impossible.");
    EXPECT_EQ(setting("preferences"), "<none>");
}

TEST_F(PreferencesCommands, AFailedStoreRestoresTheStartupEntry) {
    // The temporary trigger aborts every insert into settings, so the store fails after the entry
    // would already have been written; the entry must then not exist, since it did not exist
    // before.
    execute_sql("CREATE TEMP TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT,'refused'); END");
    EXPECT_EQ(call_error("save_preferences", {{"preferences", preferences("fr", true, true, false)}}),
              "Enregistrement impossible.");
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(setting("preferences"), "<none>");
}

TEST_F(PreferencesCommands, StoredPreferencesThatCannotBeDecodedAreInvalid) {
    // The stored row lacks startWithWindows, which, unlike autoStartBot, is required for decoding.
    execute_sql(R"(INSERT INTO settings VALUES('preferences','{"language":"fr","minimizeToTray":true}'))");
    EXPECT_EQ(call_error("load_preferences"), "Préférences invalides.");
}

}  // namespace
}  // namespace vorlane
