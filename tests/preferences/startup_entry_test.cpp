/*
 * Tests that startup_command_line double-quotes an absolute path, keeping spaces and UTF-8. It
 * refuses relative paths, quotes, backslashes, backticks, dollars, percents, control characters
 * and invalid UTF-8, each with a single message.
 */
#include <gtest/gtest.h>

#include "preferences/startup_entry.hpp"

namespace vorlane {
namespace {

TEST(StartupCommandLine, QuotesSafeAbsolutePaths) {
    EXPECT_EQ(*startup_command_line("/opt/Vorlane 2/vorlane"), "\"/opt/Vorlane 2/vorlane\"");
    EXPECT_EQ(*startup_command_line("/home/élise/vorlane"), "\"/home/élise/vorlane\"");
}

TEST(StartupCommandLine, RefusesWhatAnAutostartEntryCannotCarry) {
    for (const char* path :
         {"relative/vorlane", "/a\"b", "/a\nb", "/a\rb", "/a\\b", "/a`b", "/a$HOME", "/a%f", "/a\tb", "/bad\xFF"}) {
        auto line = startup_command_line(path);
        ASSERT_FALSE(line.ok()) << path;
        EXPECT_EQ(line.message(), "Chemin de démarrage invalide.");
    }
}

}  // namespace
}  // namespace vorlane
