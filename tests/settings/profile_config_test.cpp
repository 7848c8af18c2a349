/*
 * Tests profile ids and config records. Ids are checked and mapped to settings keys, and config
 * text is decoded strictly from either a keyed object or a positional array. Config is written as
 * compact JSON, and rows are loaded from the settings database by profile.
 */
#include <gtest/gtest.h>

#include "settings/config.hpp"
#include "settings/profile_id.hpp"
#include "support/temp_folder.hpp"

namespace vorlane {
namespace {

// A missing id becomes "legacy". Ids of 1 to 64 ASCII letters, digits and hyphens are kept
// exactly, with case preserved.
TEST(ProfileId, NormalizesOrRefuses) {
    const std::string letters64(64, 'a');
    EXPECT_EQ(*normalize_profile_id(std::nullopt), "legacy");
    EXPECT_EQ(*normalize_profile_id("legacy"), "legacy");
    EXPECT_EQ(*normalize_profile_id("Legacy"), "Legacy");
    EXPECT_EQ(*normalize_profile_id("a-Z-9"), "a-Z-9");
    EXPECT_EQ(*normalize_profile_id(letters64), letters64);
    // Refused ids: 65 characters, empty, an underscore, a space, a dot, a non-ASCII letter, and a
    // leading space (which is not trimmed).
    for (const std::string& refused : {std::string(65, 'a'), std::string(""), std::string("a_b"), std::string("a b"),
                                       std::string("a.b"), std::string("caf\xC3\xA9"), std::string(" legacy")}) {
        auto result = normalize_profile_id(refused);
        ASSERT_FALSE(result.ok()) << refused;
        EXPECT_EQ(result.message(), "Profil bot invalide.");
    }
}

// Only the exact id "legacy" maps to the bare key "bot"; every other id, including "Legacy", gets
// the "bot:" prefix.
TEST(ProfileId, SettingsKey) {
    EXPECT_EQ(profile_settings_key("legacy"), "bot");
    EXPECT_EQ(profile_settings_key("Legacy"), "bot:Legacy");
    EXPECT_EQ(profile_settings_key("f3a-9"), "bot:f3a-9");
}

struct ConfigCase {
    const char* text;
    // std::nullopt means the text must be refused.
    std::optional<Config> expected;
};

class ConfigReading : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigReading, IsStrict) {
    EXPECT_EQ(deserialize_config(GetParam().text), GetParam().expected) << GetParam().text;
}

// Fields in record order: applicationId, guildId, minimizeToTray, memberEvents, as the serialized
// text below shows.
const Config full{"123456789012345678", "", true, true};
// Used for inputs that omit memberEvents, which then reads as false.
const Config without_events{"1", "2", false, false};

INSTANTIATE_TEST_SUITE_P(
    Texts, ConfigReading,
    ::testing::Values(
        ConfigCase{R"({"applicationId":"123456789012345678","guildId":"","minimizeToTray":true,"memberEvents":true})",
                   full},
        ConfigCase{R"( {"guildId":"2","minimizeToTray":false,"applicationId":"1"} )", without_events},
        ConfigCase{R"(["1","2",false])", without_events}, ConfigCase{R"(["123456789012345678","",true,true])", full},
        ConfigCase{R"({"applicationId":"1","guildId":"2","minimizeToTray":false,"token":"x"})", std::nullopt},
        ConfigCase{R"({"applicationId":"1","applicationId":"1","guildId":"2","minimizeToTray":false})", std::nullopt},
        ConfigCase{R"({"applicationid":"1","guildId":"2","minimizeToTray":false})", std::nullopt},
        ConfigCase{R"({"applicationId":"1","guildId":"2"})", std::nullopt},
        ConfigCase{R"({"applicationId":"1","guildId":"2","minimizeToTray":false,"memberEvents":null})", std::nullopt},
        ConfigCase{R"({"applicationId":1,"guildId":"2","minimizeToTray":false})", std::nullopt},
        ConfigCase{R"({"applicationId":"1","guildId":"2","minimizeToTray":0})", std::nullopt},
        ConfigCase{R"(["1","2"])", std::nullopt}, ConfigCase{R"(["1","2",false,false,false])", std::nullopt},
        ConfigCase{R"(["1","2",false] x)", std::nullopt}, ConfigCase{R"("text")", std::nullopt},
        ConfigCase{"null", std::nullopt}, ConfigCase{"", std::nullopt},
        ConfigCase{"\xEF\xBB\xBF[\"1\",\"2\",false]", std::nullopt}));

TEST(Config, WritesCompactlyInRecordOrderAndReadsBack) {
    // Writing always includes memberEvents, even though reading treats it as optional.
    const Config config{"123", "", false, true};
    EXPECT_EQ(serialize_config(config),
              R"({"applicationId":"123","guildId":"","minimizeToTray":false,"memberEvents":true})");
    EXPECT_EQ(deserialize_config(serialize_config(config)), config);
    // Quotes, backslashes, newlines, control characters and UTF-8 must all survive escaping and
    // come back equal.
    const Config odd{"a\"b\\c\n\x01\xC3\xA9", "\t", true, false};
    EXPECT_EQ(deserialize_config(serialize_config(odd)), odd);
}

class StoredConfig : public ::testing::Test {
protected:
    // Each test gets a fresh database in its own temporary folder. SettingsDb is created only once
    // opening has succeeded, which is why it is held in an optional.
    void SetUp() override {
        auto opened = open_settings_database(folder_.path());
        ASSERT_TRUE(opened.ok());
        db_.emplace(std::move(*opened));
    }
    // sql_value is an SQL literal, not a string, so tests can store non-text values such as blobs.
    void store(const std::string& key, const std::string& sql_value) {
        auto db = db_->lock();
        ASSERT_TRUE(db->execute("INSERT INTO settings VALUES('" + key + "'," + sql_value + ")").ok());
    }
    testing::TempFolder folder_;
    std::optional<SettingsDb> db_;
};

TEST_F(StoredConfig, LoadsByProfileKey) {
    store("bot", R"('["1","",true]')");
    store("bot:other", R"('{"applicationId":"2","guildId":"3","minimizeToTray":false,"memberEvents":true}')");
    // The legacy profile reads the row under "bot". A three-element array gives memberEvents
    // false.
    EXPECT_EQ(**load_profile_config(*db_, "legacy"), (Config{"1", "", true, false}));
    EXPECT_EQ(**load_profile_config(*db_, "other"), (Config{"2", "3", false, true}));
    // A profile with no row is a success holding an empty optional, not an error.
    auto none = load_profile_config(*db_, "nobody");
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
}

TEST_F(StoredConfig, UndecodableOrNonTextRowsAreInvalid) {
    // An unknown key and a blob value both count as invalid config, not as a missing one.
    store("bot", R"('{"applicationId":"1","guildId":"","minimizeToTray":true,"token":"x"}')");
    store("bot:blob", "x'7b7d'");
    for (const char* profile : {"legacy", "blob"}) {
        auto config = load_profile_config(*db_, profile);
        ASSERT_FALSE(config.ok()) << profile;
        EXPECT_EQ(config.message(), "Configuration invalide.");
    }
}

}  // namespace
}  // namespace vorlane
