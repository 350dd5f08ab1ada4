/*
 * Checks how a command line becomes Options, and how a settings file and the --set assignments
 * then become Settings. The first tests hand argument lists to ParseOptions, which returns the
 * mistake as text. The fixture's tests skip the command line: they fill in Options by hand, write
 * files into a private folder and call LoadSettings, which returns its problems as a list and
 * changes the Settings it is given.
 */
#include "app/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace infobot {
namespace {

namespace fs = std::filesystem;

// Parses args (without the program name); returns the mistake, empty when there is none.
std::string Parse(const std::vector<const char*>& args, Options& options) {
    // Sixteen entries with the program name first, so args may hold 15 at most, and 14 if a null
    // is to follow the last one as in main's argv. The longest list here has 10.
    const char* argv[16] = {"infobot"};
    std::size_t argc = 1;
    for (const char* arg : args) argv[argc++] = arg;
    return ParseOptions(static_cast<int>(argc), argv, options);
}

TEST(Options, ParsesItsOptions) {
    Options options;
    // Looked at before parsing, so that the true seen later is known to come from the option.
    EXPECT_FALSE(options.set_aside_journal);
    EXPECT_EQ(
        Parse({"--console", "--pace", "0", "--room", "Den", "--set", "weather_host=127.0.0.1:8080",
               "--set", "google_host=a", "--set-aside-journal"},
              options),
        "");
    EXPECT_TRUE(options.console);
    EXPECT_TRUE(options.set_aside_journal);
    EXPECT_EQ(options.room, "Den");
    EXPECT_EQ(options.pace, 0);
    // A repeated --set adds to the list instead of replacing it, and each text stays whole and in
    // the order given, for LoadSettings to read later.
    EXPECT_EQ(options.assignments,
              (std::vector<std::string>{"weather_host=127.0.0.1:8080", "google_host=a"}));
}

// A missing value and a wrong one get different texts: only the second ends in "not" and the
// value. A name of spaces counts as missing. 3601 is one past the limit, and 99999999999 does not
// fit a 32-bit int, so it must be refused and not wrap into range. With --headless and --console
// together the clash is reported, not the missing --irc.
TEST(Options, RefusesEachMistakeSayingWhatIsWanted) {
    struct Case {
        std::vector<const char*> args;
        std::string mistake;
    } const cases[] = {
        {{"--bogus"}, "unknown option: --bogus (see --help)"},
        {{"console"}, "unknown option: console (see --help)"},
        {{"--irc"}, "--irc needs irc://HOST[:PORT]/CHANNEL or ircs://HOST[:PORT]/CHANNEL"},
        {{"--irc", "http://host/room"},
         "--irc needs irc://HOST[:PORT]/CHANNEL or ircs://HOST[:PORT]/CHANNEL, not "
         "http://host/room"},
        {{"--data-dir"}, "--data-dir needs a folder"},
        {{"--screen-name"}, "--screen-name needs a name"},
        {{"--screen-name", "   "}, "--screen-name needs a name"},
        {{"--room", ""}, "--room needs a title"},
        {{"--pace"}, "--pace needs a whole number of seconds"},
        {{"--pace", "fast"}, "--pace needs a whole number of seconds from 0 to 3600, not fast"},
        {{"--pace", "-1"}, "--pace needs a whole number of seconds from 0 to 3600, not -1"},
        {{"--pace", "3601"}, "--pace needs a whole number of seconds from 0 to 3600, not 3601"},
        {{"--pace", "1.5"}, "--pace needs a whole number of seconds from 0 to 3600, not 1.5"},
        {{"--pace", "99999999999"},
         "--pace needs a whole number of seconds from 0 to 3600, not 99999999999"},
        {{"--config"}, "--config needs a file"},
        {{"--set"}, "--set needs KEY=VALUE"},
        {{"--set", "google_host"}, "--set needs KEY=VALUE"},
        {{"--headless", "--console"}, "--headless and --console exclude each other"},
        {{"--headless"}, "--headless needs --irc"},
    };
    for (const Case& c : cases) {
        Options options;
        // The label takes the first argument, so a case needs at least one.
        EXPECT_EQ(Parse(c.args, options), c.mistake) << c.args.front();
    }
}

// A private folder for settings files, removed at the end.
class SettingsFileTest : public ::testing::Test {
protected:
    // The process id and test name keep tests that run at the same time out of each other's
    // folder. Removing it first clears what an earlier run with the same id may have left.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("infobot-options-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        options_.data_dir = dir_;
    }
    void TearDown() override {
        // Gives the owner's rights on the folder back first, because entries cannot be deleted
        // from a folder without write permission.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    void Write(const fs::path& name, const std::string& text) {
        // Binary mode keeps "\r\n" as written. The stream is a temporary, so the file is closed
        // and complete before Load reads it.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // settings_ is not reset between calls: a second Load in one test starts from what the first
    // left.
    std::vector<std::string> Load() { return LoadSettings(options_, settings_); }

    fs::path dir_;
    Options options_;
    Settings settings_;
};

TEST_F(SettingsFileTest, WithoutAFileTheDefaultsHold) {
    EXPECT_TRUE(Load().empty());
    // Compared with a fresh Settings, so the test holds whatever the default is.
    EXPECT_EQ(settings_.Get("weather_host"), Settings().Get("weather_host"));
}

TEST_F(SettingsFileTest, TheDataFoldersFileAppliesAndEachSetComesAfterIt) {
    // The first line ends in "\r\n": a carriage return left on the value would make the comparison
    // below fail. google_host stands in both places to show which one wins.
    Write("infobot.ini", "weather_host = file.example\r\ngoogle_host = file.example\n");
    options_.assignments = {"google_host=set.example"};
    EXPECT_TRUE(Load().empty());
    EXPECT_EQ(settings_.Get("weather_host"), "file.example");
    EXPECT_EQ(settings_.Get("google_host"), "set.example");
}

TEST_F(SettingsFileTest, AConfigFileTakesThePlaceOfTheDataFoldersFile) {
    Write("infobot.ini", "weather_host = folder.example\n");
    Write("other.ini", "google_host = other.example\n");
    options_.config = dir_ / "other.ini";
    EXPECT_TRUE(Load().empty());
    // The default here shows that infobot.ini was not read at all, rather than read first and then
    // added to.
    EXPECT_EQ(settings_.Get("weather_host"), Settings().Get("weather_host"));
    EXPECT_EQ(settings_.Get("google_host"), "other.example");
}

TEST_F(SettingsFileTest, MistakesNameTheFileAndLineAndTheGoodLinesStillApply) {
    Write("infobot.ini", "weather_host = ok.example\nnope = 1\n");
    options_.assignments = {"nope=2"};
    const std::string file = (dir_ / "infobot.ini").string();
    // The order matters: problems from the file come before those from --set.
    EXPECT_EQ(Load(),
              (std::vector<std::string>{file + ", line 2: unknown setting \"nope\" (see --help)",
                                        "--set nope=2: unknown setting \"nope\" (see --help)"}));
    EXPECT_EQ(settings_.Get("weather_host"), "ok.example");
}

// The first file is 1,048,577 bytes, one more than 1 MiB. It is all "#", so nothing but its size
// can be the complaint.
TEST_F(SettingsFileTest, RefusesWhatIsNoSettingsFile) {
    const std::string file = (dir_ / "infobot.ini").string();
    // Larger than any settings file could be.
    Write("infobot.ini", std::string((1 << 20) + 1, '#'));
    EXPECT_EQ(Load(),
              std::vector<std::string>{"the settings file " + file + " is larger than 1 MiB"});
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(Load(), std::vector<std::string>{"the settings file " + file + " is a folder"});
    // A file named by --config must exist, while a missing infobot.ini is no problem. The folder
    // called infobot.ini is still there but goes unreported, since config takes its place.
    options_.config = dir_ / "missing.ini";
    EXPECT_EQ(Load(), std::vector<std::string>{"cannot read the settings file " +
                                               (dir_ / "missing.ini").string() +
                                               ": No such file or directory"});
    EXPECT_EQ(settings_.Get("weather_host"), Settings().Get("weather_host"));
}

TEST_F(SettingsFileTest, AnUnreadableFileIsRefusedNotSkipped) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    Write("infobot.ini", "weather_host = secret.example\n");
    fs::permissions(dir_ / "infobot.ini", fs::perms::none);
    const auto problems = Load();
    ASSERT_EQ(problems.size(), 1u);
    // Searching back from position 0 can match only at the start, so this tests a prefix. The
    // system's own reason follows it and is left open.
    EXPECT_EQ(problems[0].rfind(
                  "cannot read the settings file " + (dir_ / "infobot.ini").string() + ": ", 0),
              0u)
        << problems[0];
    EXPECT_EQ(settings_.Get("weather_host"), Settings().Get("weather_host"));
}

}  // namespace
}  // namespace infobot
