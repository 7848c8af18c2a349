// The Discord portal and invitation links, opened through a stand-in browser registered as the
// session's default handler of web addresses.
#include <gio/gio.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "bots/discord_links.hpp"
#include "engine_fixture.hpp"

namespace vorlane::testing {
namespace {

constexpr const char* app_id = "123456789012345678";
// Expected invitation address for INVITE_PERMISSIONS, whose value 3072 appears in the query
// string.
const std::string invite_url = std::string("https://discord.com/oauth2/authorize?client_id=") + app_id +
                               "&scope=bot%20applications.commands&permissions=3072&integration_type=0";
const std::string invite_modules_url =
    std::string("https://discord.com/oauth2/authorize?client_id=") + app_id +
    "&scope=bot%20applications.commands&permissions=1099780156438&integration_type=0";

class DiscordLinksTest : public EngineFixture {
protected:
    // Registers a browser that writes the address it is given to a file of its own.
    void SetUp() override {
        // SetUp rewrites mimeapps.list in the user config directory. It therefore runs only when
        // that directory lies in a "/vorlane-session." path, and it skips before any engine folder
        // is built.
        if (std::string(g_get_user_config_dir()).find("/vorlane-session.") == std::string::npos) {
            GTEST_SKIP() << "changes the default browser: runs only in an isolated session";
        }
        EngineFixture::SetUp();
        opened_ = root() / "opened.txt";
        const auto browser = root() / "browser.sh";
        // The script writes to a ".part" file and then renames it. The final file only appears
        // once it is complete, so the existence poll in opened_address never reads half an
        // address.
        write_file(browser, "#!/bin/sh\nprintf '%s' \"$1\" > " + opened_.string() + ".part && mv " + opened_.string() +
                                ".part " + opened_.string() + "\n");
        ::chmod(browser.c_str(), 0755);
        // %u hands the address to the script as $1, and the MimeType line registers the script for
        // https.
        const std::filesystem::path applications = std::filesystem::path(g_get_user_data_dir()) / "applications";
        write_file(applications / "vorlane-test-browser.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser.string() +
                       " %u\nMimeType=x-scheme-handler/https;\n");
        // Naming the desktop file as the https handler makes it the default browser that
        // open_discord starts.
        write_file(std::filesystem::path(g_get_user_config_dir()) / "mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/https=vorlane-test-browser.desktop\n");
    }

    // The address the browser was started with; waits for the browser to write it.
    std::string opened_address() {
        // Polls up to 500 times, 10 ms apart, so about five seconds, then reads whatever is there.
        for (int attempt = 0; attempt < 500 && !std::filesystem::exists(opened_); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        auto address = read_file(opened_);
        // Removes the file so that the next call waits for a fresh address instead of reading the
        // old one.
        std::filesystem::remove(opened_);
        return address;
    }

    void store_application(const std::string& application_id) {
        // Writes the row of profile "legacy" directly, bypassing save_config and its id checks, so
        // that a malformed id can be stored.
        execute_sql("INSERT INTO settings(key,value) VALUES('bot','{\"applicationId\":\"" + application_id +
                    "\",\"guildId\":\"\",\"minimizeToTray\":false}')");
    }

    std::filesystem::path opened_;
};

TEST(DiscordAddresses, AreBuiltByteForByte) {
    EXPECT_EQ(discord_portal_url(), "https://discord.com/developers/applications");
    EXPECT_EQ(bot_invite_url(app_id, INVITE_PERMISSIONS), invite_url);
    EXPECT_EQ(bot_invite_url(app_id, INVITE_MODULES_PERMISSIONS), invite_modules_url);
    // The modules permission value must equal exactly these ten bits. Changing the constant means
    // changing this sum and invite_modules_url together.
    EXPECT_EQ(INVITE_MODULES_PERMISSIONS, (1ull << 1) + (1ull << 2) + (1ull << 4) + (1ull << 10) + (1ull << 11) +
                                              (1ull << 13) + (1ull << 14) + (1ull << 16) + (1ull << 28) + (1ull << 40));
}

TEST_F(DiscordLinksTest, RefusalsOpenNothing) {
    struct Case {
        json arguments;
        const char* message;
    };
    // Refusals come in order: botId format first, then destination, matched exactly (case and
    // trailing space count), then whether an application id is stored.
    const Case cases[] = {
        {{{"destination", "portal"}, {"botId", "bad id"}}, "Profil bot invalide."},
        {{{"destination", "Portal"}}, "Destination interdite."},
        {{{"destination", "INVITE"}}, "Destination interdite."},
        {{{"destination", "invite "}}, "Destination interdite."},
        {{{"destination", "invite"}}, "Enregistrez d’abord votre application ID."},
        {{{"destination", "inviteModules"}}, "Enregistrez d’abord votre application ID."},
    };
    for (const auto& c : cases) EXPECT_EQ(call_error("open_discord", c.arguments), c.message) << c.arguments;
    // The stored id has a letter in it, so the invitation is refused at the point where the link
    // is built.
    store_application("12345678901234567x");
    EXPECT_EQ(call_error("open_discord", {{"destination", "invite"}}), "Application ID invalide.");
    // None of the refusals started the browser.
    EXPECT_FALSE(std::filesystem::exists(opened_));
}

TEST_F(DiscordLinksTest, OpensThePortalAndBothInvitationsInTheDefaultBrowser) {
    EXPECT_EQ(call_ok("open_discord", {{"destination", "portal"}}), nullptr);
    EXPECT_EQ(opened_address(), "https://discord.com/developers/applications");
    store_application(app_id);
    // A null botId falls back to the "legacy" profile, whose application id was just stored.
    EXPECT_EQ(call_ok("open_discord", {{"destination", "invite"}, {"botId", nullptr}}), nullptr);
    EXPECT_EQ(opened_address(), invite_url);
    EXPECT_EQ(call_ok("open_discord", {{"destination", "inviteModules"}}), nullptr);
    EXPECT_EQ(opened_address(), invite_modules_url);
}

}  // namespace
}  // namespace vorlane::testing
