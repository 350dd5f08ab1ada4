// Reading the IRC room's options from the settings.

#include "app/room_factory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "bot/settings.h"
#include "client/irc_room.h"

namespace infobot {
namespace {

// Setting a value and judging it are separate steps: SetFromText takes even "irc_interval=fast",
// and IrcOptionsFromSettings then returns the problem as text, empty when all is well.
TEST(IrcSettings, ReadsPacingAndFloodSettings) {
    struct Case {
        std::vector<std::string> set;
        std::string problem;
    };
    // 1e400 is too large for a double, whose limit is about 1.8e308, and nan compares false with
    // both ends of a range, so a plain check for too low or too high would let it through. Each
    // message uses the key as the user wrote it, old name or new.
    const Case cases[] = {
        {{}, ""},
        {{"irc_burst=0", "irc_interval=0", "irc_flood_lines=0"}, ""},
        {{"irc_interval=0.25"}, ""},
        {{"irc_burst=-1"}, "irc_burst must be a whole number from 0 to 100"},
        {{"irc_interval=fast"}, "irc_interval must be a number of seconds from 0 to 60"},
        {{"irc_interval=1e400"}, "irc_interval must be a number of seconds from 0 to 60"},
        {{"irc_flood_seconds=nan"},
         "irc_flood_seconds must be a number of seconds from 0 to 86400"},
        // The same keys under their new names.
        {{"send_burst=0", "send_interval=0", "flood_lines=0"}, ""},
        {{"send_burst=101"}, "send_burst must be a whole number from 0 to 100"},
        {{"flood_ignore=-1"}, "flood_ignore must be a number of seconds from 0 to 604800"},
        {{"flood_lines=x"}, "flood_lines must be a whole number from 0 to 10000"},
    };
    for (const Case& c : cases) {
        // New settings for each case, so that values from one row cannot reach the next.
        Settings settings;
        for (const std::string& s : c.set) ASSERT_TRUE(settings.SetFromText(s)) << s;
        client::IrcRoomOptions irc;
        EXPECT_EQ(IrcOptionsFromSettings(settings, irc), c.problem) << c.set.size();
        // Only the row that sets nothing goes on to the defaults; the others end here.
        if (!c.problem.empty() || !c.set.empty()) continue;
        // The defaults the README states.
        EXPECT_EQ(irc.flood_burst, 4);
        EXPECT_EQ(irc.flood_interval, 1.0);
        EXPECT_EQ(irc.flood_lines, 8u);
        EXPECT_EQ(irc.flood_seconds, 20.0);
        EXPECT_EQ(irc.flood_ignore_seconds, 120.0);
    }
    // From here on the values themselves are checked: one object is filled twice, first through an
    // old name alone and then with the new names added.
    client::IrcRoomOptions irc;
    Settings settings;
    ASSERT_TRUE(settings.SetFromText("irc_interval=0.25"));
    ASSERT_EQ(IrcOptionsFromSettings(settings, irc), "");
    EXPECT_EQ(irc.flood_interval, 0.25);
    for (const char* set : {"send_burst=9", "flood_lines=3", "flood_seconds=7", "flood_ignore=11",
                            "send_interval=0.5"}) {
        ASSERT_TRUE(settings.SetFromText(set)) << set;
    }
    ASSERT_EQ(IrcOptionsFromSettings(settings, irc), "");
    EXPECT_EQ(irc.flood_burst, 9);
    // irc_interval=0.25 was set earlier, yet the 0.5 given under the new name is what counts.
    EXPECT_EQ(irc.flood_interval, 0.5);
    EXPECT_EQ(irc.flood_lines, 3u);
    EXPECT_EQ(irc.flood_seconds, 7.0);
    EXPECT_EQ(irc.flood_ignore_seconds, 11.0);
}

TEST(IrcSettings, WiktionaryWithoutAContactIsLoggedAtStartUp) {
    for (const bool contact : {false, true}) {
        Settings settings;
        if (contact) {
            // AssignFromText returns the mistake as text, so success is the empty string and not
            // true as with SetFromText.
            ASSERT_EQ(settings.AssignFromText("live_contact=ops@example.org"), "");
        }
        std::vector<std::string> logged;
        // The callback copies each line into a string, because a string_view may point at text
        // that is gone once the call returns.
        const auto room = MakeRoomService(
            Options{}, settings, [&](std::string_view line) { logged.emplace_back(line); });
        ASSERT_NE(room, nullptr);
        // The exact count matters: without a contact the warning comes once, and with one nothing
        // else is logged either.
        ASSERT_EQ(logged.size(), contact ? 0u : 1u);
        if (!contact) {
            EXPECT_NE(logged.front().find("warning"), std::string::npos) << logged.front();
            EXPECT_NE(logged.front().find("live_contact is not set"), std::string::npos)
                << logged.front();
        }
    }
}

TEST(IrcSettings, AnOldKeyNameIsLoggedWithItsNewOne) {
    Settings settings;
    // Of the three settings only this one has an old name. send_burst is already a new name, and
    // live_contact is set to keep its own warning out, so exactly one line is expected below.
    ASSERT_EQ(settings.AssignFromText("irc_flood_lines=3"), "");
    ASSERT_EQ(settings.AssignFromText("send_burst=2"), "");
    ASSERT_EQ(settings.AssignFromText("live_contact=ops@example.org"), "");
    std::vector<std::string> logged;
    const auto room = MakeRoomService(Options{}, settings,
                                      [&](std::string_view line) { logged.emplace_back(line); });
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged.front().find("warning"), std::string::npos) << logged.front();
    EXPECT_NE(logged.front().find("irc_flood_lines is now called flood_lines"), std::string::npos)
        << logged.front();
}

TEST(IrcSettings, APasswordFileEveryoneCanReadIsWarnedOf) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("infobot-sasl-password-" + std::to_string(::getpid()));
    // The word is also what the log is searched for at the end, so it must not occur in the file's
    // path or in a message.
    std::ofstream(file) << "secret\n";
    Options options;
    options.irc = "irc://127.0.0.1:1/room";
    Settings settings;
    ASSERT_EQ(settings.AssignFromText("irc_sasl_password_file=" + file.string()), "");
    // The modes are 0600 and 0444: the first is private to the owner, the second lets every user
    // read.
    for (const auto mode :
         {std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
          std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
              std::filesystem::perms::others_read}) {
        std::filesystem::permissions(file, mode);
        // Starts empty for each mode, or a warning from one round would be counted in the next.
        std::vector<std::string> logged;
        ASSERT_NE(MakeRoomService(options, settings,
                                  [&](std::string_view line) { logged.emplace_back(line); }),
                  nullptr);
        // Only the right of others decides what is expected; the group's right plays no part in
        // it.
        const bool everyone =
            (mode & std::filesystem::perms::others_read) != std::filesystem::perms::none;
        // Counts this one line and ignores the rest, since live_contact is not set here and other
        // warnings may be logged too.
        const auto warned = std::count_if(logged.begin(), logged.end(), [&](const auto& line) {
            return line == "warning: irc_sasl_password_file " + file.string() +
                               " can be read by every user of this machine; make it readable "
                               "by the bot only (chmod 600)";
        });
        EXPECT_EQ(warned, everyone ? 1 : 0);
        // The password itself never reaches the log.
        for (const std::string& line : logged) EXPECT_EQ(line.find("secret"), std::string::npos);
    }
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace infobot
