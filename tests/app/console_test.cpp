/*
 * Runs the console inside the test process on a scripted input and checks the three places where
 * results appear: the room's text, the log and the data files. RunScript carries each script
 * through, returning the room's text and handing the log back through a pointer. Each test has its
 * own folder, which must exist before RunScript is called because the input file is written there.
 * A script that simply ends must shut the console down as cleanly as /quit does.
 */
#include "app/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace infobot {
namespace {

// Runs the console with script as its standard input (a file, read to its end).
std::string RunScript(const std::string& script, const std::filesystem::path& dir,
                      std::string* log_text = nullptr, std::vector<std::string> settings = {}) {
    Options options;
    options.assignments = std::move(settings);
    options.console = true;
    // Replies come without a wait between them, so a script runs at full speed.
    options.pace = 0;
    options.data_dir = dir;
    const auto input = dir / "console-input.txt";
    // The temporary stream is closed at the end of this statement, so the whole script is on disk
    // before it is opened for reading. Binary mode keeps its bytes as given.
    std::ofstream(input, std::ios::binary) << script;
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    // An ASSERT cannot be used here, because it returns without a value and this function returns
    // a string.
    EXPECT_GE(fd, 0);
    std::ostringstream out;
    std::ostringstream log;
    EXPECT_EQ(RunConsole(options, fd, out, log), 0);
    ::close(fd);
    // The input shares the data folder, so it is removed before a test looks at what the run left
    // there.
    std::filesystem::remove(input);
    if (log_text != nullptr) *log_text = log.str();
    return out.str();
}

// The whole output is compared, so an extra line or a changed order fails too. Changing the
// speaker with /as prints nothing, and the end of the input brings the closing line.
TEST(Console, ShowsTheRoomAndTakesCommands) {
    const auto dir = std::filesystem::temp_directory_path() / "infobot-console-test";
    std::filesystem::create_directories(dir);
    const std::string out = RunScript("/enter Bob\n/as Bob\nhello\n.help\n/leave Bob\n", dir);
    EXPECT_EQ(out,
              "InfoBot: [info bot] - Loaded\n"
              "OnlineHost: Bob has entered the room.\n"
              "InfoBot: Bob type \".handle \" and your handle(name)\n"
              "Bob: hello\n"
              "Bob: .help\n"
              "InfoBot: [<a href=\"http://www.example.com/downloads/commands.txt\">Bob click "
              "here for list of commands</a>]\n"
              "OnlineHost: Bob has left the room.\n"
              "InfoBot: [info bot] - UnLoaded\n");
    std::filesystem::remove_all(dir);
}

TEST(Console, SaveAndQuitWriteTheDataFiles) {
    const auto dir = std::filesystem::temp_directory_path() / "infobot-console-save-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // One member as fourteen quoted lines: two filled here, then twelve empty ones from the loop
    // (2 to 13). The saved file must match these bytes exactly, line ends included.
    std::string records = "\"Bob\"\r\n\"Bob,\"\r\n";
    for (int i = 2; i < 14; ++i) records += "\"\"\r\n";
    std::ofstream(dir / "Records.txt", std::ios::binary) << records;
    // The member table must come back after /save, or /quit would write an empty file.
    RunScript("/save\n/quit\nnever said\n", dir);
    std::ifstream in(dir / "Records.txt", std::ios::binary);
    std::ostringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), records);
    // Neither file existed when the run began, so saving must create both even with nothing to put
    // in them.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "banned.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "quotes.txt"));
    std::filesystem::remove_all(dir);
}

// The script's length is passed because a plain C string would stop at the NUL: 8 bytes for the
// first line and 12 for the second, NUL included, make 20.
TEST(Console, TakesANulInALineAsABlank) {
    const auto dir = std::filesystem::temp_directory_path() / "infobot-console-nul-test";
    std::filesystem::create_directories(dir);
    // The handle loses its blanks: "AB", where a NUL cutting the line would leave "A".
    const std::string out = RunScript(std::string("/as Bob\n.handle A\0B\n", 20), dir);
    EXPECT_NE(out.find("InfoBot: AB, type .help for a list of commands.\n"), std::string::npos)
        << out;
    std::filesystem::remove_all(dir);
}

TEST(Console, RefusesBadCommandsOnStandardErrorAndNeverSaysThem) {
    const auto dir = std::filesystem::temp_directory_path() / "infobot-console-refuse-test";
    std::filesystem::create_directories(dir);
    std::string log;
    const std::string out = RunScript(
        "/tick 99\n/untick abc\n/tick\n/as\n/enter\n/leave  \n/foo bar\n/\n/save now\n"
        "/untick 1\n/help\n/save\n//me waves\n",
        dir, &log);
    // Only the line with the doubled slash reaches the room. It is said by Guest, since the bare
    // /as was refused and set no speaker.
    EXPECT_EQ(out,
              "InfoBot: [info bot] - Loaded\n"
              "Guest: /me waves\n"
              "InfoBot: [info bot] - UnLoaded\n");
    // Each text is looked for anywhere in the log, so neither order nor count is checked: "/tick
    // 99" and "/tick" give the same refusal, and one match serves for both.
    const std::string refusals[] = {
        "refused: /tick needs a switch number from 1 to 21\n",
        "refused: /untick needs a switch number from 1 to 21\n",
        "refused: /as needs a screen name\n",
        "refused: /enter needs a screen name\n",
        "refused: /leave needs a screen name\n",
        "refused: unknown command /foo (/help lists them; //TEXT says /TEXT)\n",
        "refused: unknown command / (/help lists them; //TEXT says /TEXT)\n",
        "refused: /save takes nothing after it\n",
        "switch 1 (.handle) unticked\n",
        "console commands:\n",
        "saved Records.txt, banned.txt and quotes.txt in " + dir.string() + "\n",
    };
    for (const std::string& line : refusals) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
    }
    std::filesystem::remove_all(dir);
}

TEST(Console, TheSwitchesSettingHoldsForTheRun) {
    const auto dir = std::filesystem::temp_directory_path() / "infobot-console-switches-test";
    std::filesystem::create_directories(dir);
    // Only .del is ticked: no new members, but a member may remove themselves.
    std::string records = "\"Bob\"\r\n\"Bob,\"\r\n";
    for (int i = 2; i < 14; ++i) records += "\"\"\r\n";
    std::ofstream(dir / "Records.txt", std::ios::binary) << records;
    // Carol is new and must be refused, while Bob is already in the records under his screen name
    // and uses the one command left on.
    const std::string out =
        RunScript("/as Carol\n.handle Carol\n/as Bob\n.del me\n", dir, nullptr, {"switches=2"});
    EXPECT_NE(out.find("InfoBot: Sorry but we are not accepting any new members at this time.\n"),
              std::string::npos)
        << out;
    // Shows only that the command was not turned away as disabled; the removal itself is not
    // checked.
    EXPECT_EQ(out.find("Sorry but \".del me\" has been disabled."), std::string::npos) << out;
    std::filesystem::remove_all(dir);
}

// A switch ticked or unticked from the console holds from the next chat line on.
TEST(Console, TickAndUntickTurnACommandOffAndOnAgain) {
    const auto dir = std::filesystem::temp_directory_path() / "infobot-console-tick-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string log;
    // Carol asks twice, once with switch 1 off and once with it on again. The last /tick finds it
    // already on.
    const std::string out = RunScript(
        "/as Carol\n/untick 1\n.handle Carol\n/tick 1\n.handle Carol\n/tick 1\n", dir, &log);
    const std::string refused =
        "InfoBot: Sorry but we are not accepting any new members at this time.\n";
    const std::string welcomed = "InfoBot: Carol, type .help for a list of commands.\n";
    // Searching onward from the refusal proves the order: the welcome must come after it, and no
    // second refusal may follow.
    const std::size_t first = out.find(refused);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(welcomed, first), std::string::npos) << out;
    EXPECT_EQ(out.find(refused, first + 1), std::string::npos) << out;
    // The three reports must stand together in this order. The repeated "ticked" shows that /tick
    // sets the switch and does not flip it.
    EXPECT_NE(log.find("switch 1 (.handle) unticked\nswitch 1 (.handle) ticked\n"
                       "switch 1 (.handle) ticked\n"),
              std::string::npos)
        << log;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace infobot
