#include <gtest/gtest.h>

#include "settings/token_vault.hpp"
#include "support/keyring_calls.hpp"

namespace vorlane {
namespace {

using platform::SecretError;

// The program's keyring; each test runs in its own session with its own unlocked keyring.
const platform::Keyring keyring;

using testing::store_in_keyring;
using testing::token_in_keyring;

std::string read_back(const TokenEntry& entry) {
    auto token = token_in_keyring(keyring, entry);
    if (auto failure = token.failure()) return "error " + std::to_string(static_cast<int>(*failure));
    return std::string(token->view());
}

TEST(TokenVault, AccountsFollowTheProfileId) {
    EXPECT_EQ(open_profile_token_entry("legacy").address.account, "private-bot-1");
    EXPECT_EQ(open_profile_token_entry("a-b-C").address.account, "private-bot-a-b-C");
    const auto entry = open_profile_token_entry("legacy");
    EXPECT_EQ(entry.address.service, "app.vorlane.client");
    EXPECT_EQ(entry.address.label(), "private-bot-1.app.vorlane.client");
}

TEST(TokenVault, RoundTripsAndReplacesPerProfile) {
    const auto legacy = open_profile_token_entry("legacy");
    const auto other = open_profile_token_entry("other-1");
    EXPECT_TRUE(store_in_keyring(keyring, legacy, "premier.jeton-été✓"));
    EXPECT_TRUE(store_in_keyring(keyring, other, "second"));
    EXPECT_EQ(read_back(legacy), "premier.jeton-été✓");
    EXPECT_TRUE(store_in_keyring(keyring, legacy, "remplacé"));
    EXPECT_EQ(read_back(legacy), "remplacé");
    EXPECT_EQ(read_back(other), "second");
}

TEST(TokenVault, MissingItemIsNotFound) {
    auto token = token_in_keyring(keyring, open_profile_token_entry("never-saved"));
    ASSERT_FALSE(token);
    EXPECT_EQ(token.failure(), SecretError::not_found);
}

TEST(TokenVault, ASecretThatIsNotUtf8IsABadEncoding) {
    // As another program could have stored it at the same address.
    const auto entry = open_profile_token_entry("foreign");
    ASSERT_TRUE(store_in_keyring(keyring, entry, std::string_view("\xFF\xFE\x00t", 4)));
    auto token = token_in_keyring(keyring, entry);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.failure(), SecretError::bad_encoding);
}

TEST(Keyring, ServesCallsInTheOrderTheyCameAndOnceCancelledAnswersAtOnce) {
    platform::Keyring own;
    const auto entry = open_profile_token_entry("in-order");
    // A write and a read given one after the other, the write not waited for: the read finds it.
    const auto read = wait_for_answer<Result<SecretText, SecretError>>([&](platform::Keyring::Found done) {
        write_token(own, entry, "d’abord", [](const StatusOf<SecretError>&) {});
        read_token(own, entry, std::move(done));
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->view(), "d’abord");

    own.cancel();
    std::optional<SecretError> refused;
    read_token(own, entry, [&](const Result<SecretText, SecretError>& token) { refused = token.failure(); });
    EXPECT_EQ(refused, SecretError::other);  // given on this thread, before the call returned
}

}  // namespace
}  // namespace vorlane
