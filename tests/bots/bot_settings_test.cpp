// Bot profiles and their configuration, with the real settings database and keyring.
#include "bots/config_commands.hpp"
#include "bots/engine_slot.hpp"
#include "engine_fixture.hpp"
#include "settings/token_vault.hpp"
#include "support/keyring_calls.hpp"

namespace vorlane::testing {
namespace {

// An 18-digit application id that every save check accepts, so each failing case below can change
// just one field and leave this valid value everywhere else.
constexpr const char* app_id = "123456789012345678";

json config_of(const std::string& application_id, const std::string& guild_id = "") {
    return {{"applicationId", application_id}, {"guildId", guild_id}, {"minimizeToTray", true}};
}

// Concatenates `piece` `times` times, and gives an empty string for zero or fewer. With a two-byte
// UTF-8 piece such as "é", the result holds twice as many bytes as characters, which lets the
// cases tell a byte limit from a character limit.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

using BotProfilesTest = EngineFixture;

// The cases share one database and run in order, so the later duplicate "Legacy" meets the profile
// created two rows above it. The id check comes first: "bad id" with an empty label gets the id
// message. Ids compare case-sensitively, so "Legacy" can sit beside the existing "legacy". The
// label limit is 100 bytes, measured before trimming: 50 "é" is 100 bytes and passes, 51 is 102
// bytes and fails. "padded-over" is 102 bytes with its spaces and 98 after trimming, and it is
// still refused. Trimming removes Unicode white space such as U+00A0 and U+3000, not just ASCII.
TEST_F(BotProfilesTest, CreateChecksIdThenLabelWithByteLimitsAndWhiteSpaceTrim) {
    struct Case {
        std::string id;
        std::string label;
        const char* message;  // empty: created
    };
    const Case cases[] = {
        {"bad id", "", "Profil bot invalide."},
        {"bad_id", "Bot", "Profil bot invalide."},
        {std::string(65, 'a'), "Bot", "Profil bot invalide."},
        {"", "Bot", "Profil bot invalide."},
        {"legacy", "Bot", "Nom de profil invalide."},
        {"blank", " \t\n\r\v\f", "Nom de profil invalide."},
        {"no-break", "\u00a0\u3000\u2028\u205f\u0085", "Nom de profil invalide."},
        {"over", std::string(101, 'a'), "Nom de profil invalide."},
        {"wide-over", repeated("é", 51), "Nom de profil invalide."},
        {"padded-over", "  " + std::string(98, 'a') + "  ", "Nom de profil invalide."},
        {"at-limit", std::string(100, 'a'), ""},
        {"wide-at-limit", repeated("é", 50), ""},
        {"Legacy", "\u00a0 Mon bot\t\u3000", ""},
        {"Legacy", "Again", "Création impossible."},
    };
    for (const auto& c : cases) {
        const json arguments = {{"id", c.id}, {"label", c.label}};
        if (c.message[0] == '\0') {
            EXPECT_EQ(call_ok("create_bot", arguments), nullptr) << c.id;
        } else {
            EXPECT_EQ(call_error("create_bot", arguments), c.message) << c.id;
        }
    }
    // The profile "legacy", labelled "Mon premier bot", is already in the fixture's database.
    // Created profiles follow it in creation order, and no refused case left a row. The label of
    // "Legacy" is stored trimmed.
    EXPECT_EQ(call_ok("list_bots", json::object()),
              json::parse(R"([{"id":"legacy","label":"Mon premier bot"},{"id":"at-limit","label":")" +
                          std::string(100, 'a') + R"("},{"id":"wide-at-limit","label":")" + repeated("é", 50) +
                          R"("},{"id":"Legacy","label":"Mon bot"}])"));
}

TEST_F(BotProfilesTest, ListAnswersAnEmptyTableAsAnEmptyList) {
    // This removes every profile, "legacy" included, so the table is truly empty.
    execute_sql("DELETE FROM bot_profiles");
    // The raw answer text is compared, so an empty table must come back as the list "[]", not null
    // or an object.
    EXPECT_EQ(call(std::string("list_bots"), json::object())->json, "[]");
}

class BotConfigTest : public EngineFixture {
protected:
    // Adds the keys of `extra`, such as botId and token, next to "config". A case written as `{}`
    // builds a null json rather than an object, so the is_object guard skips the merge and sends
    // only the config.
    std::string save_error(const json& config, const json& extra = json::object()) {
        json arguments = {{"config", config}};
        if (extra.is_object()) arguments.update(extra);
        return call_error("save_config", arguments);
    }
};

// Each row passes every check before the one it targets, which pins the order of the checks.
// Discord ids are checked first: a 16-digit id beats the bad botId. Too many digits, fullwidth
// digits, a leading space or a plus sign in either id are also refused. Next comes the botId's
// format, then whether the profile exists, then whether another profile already uses the
// application id, and only last the token.
TEST_F(BotConfigTest, SaveChecksRunInOrder) {
    // Gives "second" the application 999999999999999999, so the uniqueness case has a real
    // conflict to find.
    call_ok("create_bot", {{"id", "second"}, {"label", "Second"}});
    call_ok("save_config", {{"botId", "second"}, {"config", config_of("999999999999999999")}});
    struct Case {
        json config;
        json extra;
        const char* message;
    };
    const Case cases[] = {
        {config_of("1234567890123456"), {{"botId", "bad id"}}, "Identifiant Discord invalide."},
        {config_of("123456789012345678901"), {}, "Identifiant Discord invalide."},
        {config_of("１２３４５６７８９０１２３４５６７"), {}, "Identifiant Discord invalide."},
        {config_of(app_id, "1234567890123456"), {}, "Identifiant Discord invalide."},
        {config_of(app_id, " 123456789012345678"), {}, "Identifiant Discord invalide."},
        {config_of(app_id, "+12345678901234567"), {}, "Identifiant Discord invalide."},
        {config_of(app_id), {{"botId", "bad id"}, {"token", "x"}}, "Profil bot invalide."},
        {config_of(app_id), {{"botId", "missing"}, {"token", "x"}}, "Créez le profil avant de le configurer."},
        {config_of("999999999999999999"),
         {{"token", "x"}},
         "Cette application Discord est déjà configurée dans un autre profil."},
        {config_of(app_id), {{"token", "x"}}, "Format du token invalide."},
    };
    for (const auto& c : cases) EXPECT_EQ(save_error(c.config, c.extra), c.message) << c.config << c.extra;
    // Every save above failed, so "legacy" still has no stored configuration.
    EXPECT_EQ(call_ok("load_config", json::object())["config"], nullptr);
    // An unknown profile is not an error here: it answers a null config and tokenSaved false.
    EXPECT_EQ(call_ok("load_config", {{"botId", "never-configured"}}),
              json::parse(R"({"config":null,"tokenSaved":false})"));
}

// A token must be 20 to 256 bytes with no white space of any kind, so 19 and 257 fail. Ten "é" are
// 20 bytes and pass, which shows that bytes are counted, not characters. A trailing newline,
// U+00A0 or U+3000 fails the token even at a valid length.
TEST_F(BotConfigTest, TokenRuleCountsBytesAndRefusesEveryWhiteSpace) {
    struct Case {
        std::string token;
        bool accepted;
    };
    const Case cases[] = {
        {std::string(19, 't'), false},
        {std::string(20, 't'), true},
        {std::string(256, 't'), true},
        {std::string(257, 't'), false},
        {std::string(20, 't') + "\n", false},
        {std::string(10, 't') + "\u00a0" + std::string(10, 't'), false},
        {std::string(10, 't') + "\u3000" + std::string(10, 't'), false},
        {"", false},
        {repeated("é", 10), true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_token_well_formed(c.token), c.accepted) << c.token;
    EXPECT_EQ(save_error(config_of(app_id), {{"token", ""}}), "Format du token invalide.");
}

TEST_F(BotConfigTest, SaveStoresConfigAndTokenAndLoadReadsThemBack) {
    const std::string token = "a-token-with-accents-é-0123456789";
    call_ok("save_config", {{"config", config_of(app_id, "876543210987654321")}, {"token", token}});
    // The token lands in the keyring entry of profile "legacy", not in the settings row. view()
    // returns the stored bytes, so the accented character must survive unchanged.
    auto stored = token_in_keyring(state().keyring, open_profile_token_entry("legacy"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->view(), token);
    const auto loaded = call(std::string("load_config"), json::object());
    // The keys come back in alphabetical order, and memberEvents is filled in as false. The token
    // itself never reaches the page, only tokenSaved.
    EXPECT_EQ(loaded->json, std::string("{\"config\":{\"applicationId\":\"") + app_id +
                                "\",\"guildId\":\"876543210987654321\",\"memberEvents\":false,\"minimizeToTray\":true},"
                                "\"tokenSaved\":true}");
    // The same application again for the same profile, without a token: only the configuration changes.
    call_ok("save_config", {{"config", config_of(app_id)}, {"token", nullptr}});
    EXPECT_EQ(call_ok("load_config", json::object())["config"]["guildId"], "");
    // A save with a null token rewrote the configuration and left this keyring entry as it was.
    EXPECT_EQ(token_in_keyring(state().keyring, open_profile_token_entry("legacy"))->view(), token);
}

// What the page receives: a stored row that cannot be read is a lasting failure, so that the bot page
// opens its form to replace it; a failed query may pass, and the page offers the load again.
TEST_F(BotConfigTest, LoadTellsARowThatCannotBeReadFromAFailureThatMayPass) {
    call_ok("create_bot", {{"id", "blob"}, {"label", "Blob"}});
    execute_sql(R"(INSERT INTO settings(key,value) VALUES('bot','{"applicationId":"1","token":"x"}'))");
    // The value goes in as an SQLite blob literal rather than as text.
    execute_sql("INSERT INTO settings(key,value) VALUES('bot:blob',x'7b7d')");
    for (const char* profile : {"legacy", "blob"}) {
        const auto unreadable = call(std::string("load_config"), {{"botId", profile}});
        ASSERT_TRUE(unreadable) << profile;
        // "lasting": true is what tells the page to open its form instead of offering a retry.
        EXPECT_EQ(shell::answer_text(*unreadable), R"({"ok":false,"error":"Configuration invalide.","lasting":true})")
            << profile;
    }
    // With the table renamed, the query itself fails, so the answer leaves out "lasting" and the
    // page may try again.
    execute_sql("ALTER TABLE settings RENAME TO settings_elsewhere");
    const auto failed = call(std::string("load_config"), json::object());
    ASSERT_TRUE(failed);
    EXPECT_EQ(shell::answer_text(*failed), R"({"ok":false,"error":"Lecture impossible."})");
}

TEST_F(BotConfigTest, StoredValueThatIsNotJsonBlocksNobody) {
    call_ok("create_bot", {{"id", "broken"}, {"label", "Broken"}});
    // The stored text lacks its closing brace, so it is not valid JSON.
    execute_sql(std::string("INSERT INTO settings(key,value) VALUES('bot:broken','{\"applicationId\":\"") + app_id +
                "\"')");
    // The unparsable row in "broken" holds the same application id, yet the save to "legacy" goes
    // through: an unreadable row does not count as a conflict.
    call_ok("save_config", {{"config", config_of(app_id)}});
}

TEST_F(BotConfigTest, SaveAsksTheRunningEngineAndKeepsItAfterAFailedStatus) {
    // Launches the engine of "legacy" (no botId is given) so that each save must ask a running
    // engine for its status.
    call_ok("runtime_action", {{"action", "status"}});
    struct Case {
        json status_request;
        const char* message;  // empty: saved
    };
    // The fake engine answers with the status it is set to. Saving is refused for "connected",
    // "reconnecting", a capitalized "Stopped", and "stopped" with any data attached. Only a bare
    // "stopped" or "error" lets the configuration be written.
    const Case cases[] = {
        {{{"action", "setStatus"}, {"status", "connected"}}, "Arrêtez le bot avant de modifier sa configuration."},
        {{{"action", "setStatus"}, {"status", "reconnecting"}}, "Arrêtez le bot avant de modifier sa configuration."},
        {{{"action", "setStatus"}, {"status", "stopped"}, {"data", "stopped"}},
         "Arrêtez le bot avant de modifier sa configuration."},
        {{{"action", "setStatus"}, {"status", "stopped"}, {"data", {{"state", "stopped"}}}},
         "Arrêtez le bot avant de modifier sa configuration."},
        {{{"action", "setStatus"}, {"status", "stopped"}, {"data", {{"status", 0}}}},
         "Arrêtez le bot avant de modifier sa configuration."},
        {{{"action", "setStatus"}, {"status", "Stopped"}}, "Arrêtez le bot avant de modifier sa configuration."},
        {{{"action", "setStatus"}, {"status", "error"}}, ""},
        {{{"action", "setStatus"}, {"status", "stopped"}}, ""},
    };
    // setStatus is not a relayed action: it reaches the engine through the slot directly.
    for (const auto& c : cases) {
        // keep_engine keeps the engine in the slot even if this exchange fails, so each case talks
        // to the same process.
        ASSERT_TRUE(on_slot<bool>("legacy", [&](EngineSlot::Turn& slot) {
            return slot.exchange(c.status_request, EngineSlot::AfterFailure::keep_engine).ok();
        }));
        const json arguments = {{"config", config_of(app_id)}};
        if (c.message[0] == '\0') {
            EXPECT_EQ(call_ok("save_config", arguments), nullptr) << c.status_request;
        } else {
            EXPECT_EQ(call_error("save_config", arguments), c.message) << c.status_request;
        }
    }

    // From here on, launched engines exit when asked for their status.
    use_engine({{"exitOn", "status"}});
    call_ok("create_bot", {{"id", "dying"}, {"label", "Dying"}});
    call_ok("runtime_action", {{"action", "stop"}, {"botId", "dying"}});
    const auto pid = engine_in_slot("dying");
    // The save asks the running engine for its status, the engine exits before answering, and the
    // save fails with the engine-exit message.
    EXPECT_EQ(call_error("save_config", {{"botId", "dying"}, {"config", config_of("222222222222222222")}}),
              "Le processus moteur a quitté avant de répondre. Vérifiez les ressources installées.");
    // The slot holds the same pid as before the failed status question.
    EXPECT_EQ(engine_in_slot("dying"), pid);
    // Nothing was written to the configuration of "dying" by the failed save.
    EXPECT_EQ(call_ok("load_config", {{"botId", "dying"}})["config"], nullptr);
}

}  // namespace
}  // namespace vorlane::testing
