// The built program as a user meets it: usage mistakes refused with one line and exit code
// 2, and a manual page and a sample settings file that keep up with it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/options.h"
#include "chat/commands.h"
#include "support/harness.h"

namespace infobot {
namespace {

struct Outcome {
    // Stays -1 when no pipe could be made and the program was never run.
    int code = -1;
    std::string errors;  // what the program wrote on standard error
};

// Runs the program with args, no display and standard input from /dev/null.
Outcome RunProgram(std::vector<std::string> args) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return {};
    // The program's path serves both as the file to execute and as its argv[0].
    args.insert(args.begin(), INFOBOT_PROGRAM);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_ends[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        // Without these the program finds no display, even when the tests are run from a desktop.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
        // The pointers lead into the strings of args, which must stay unchanged until execv has
        // used them.
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        // execv finds the end of the list by this null. It returns only when it fails, and the
        // child then leaves with 127 instead of running on as a second copy of the tests.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    Outcome outcome;
    char buffer[4096];
    // read returns 0 only when every write end is closed. That is why the parent has closed its
    // own above: with it open, this loop would never end.
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        outcome.errors.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    // Waiting comes after reading. A child that filled the pipe would block in its write, and a
    // parent already waiting for it would block too.
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit gives its own code; an end by a signal gives 128 plus the signal's number, so
    // SIGKILL, 9, shows as 137.
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

TEST(Program, RefusesUsageMistakesWithOneLineAndExitCode2) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("infobot-program-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bad.ini") << "# settings\nweather_host = 127.0.0.1:8080\nfoo = 1\n";
    // Found through --data-dir. The range ends at 22, one past the last switch number, 21.
    std::ofstream(dir / "infobot.ini") << "switches = 1-22\n";
    const std::string d = dir.string();
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // Port 99999 is above the highest possible, 65535. /dev/zero never comes to an end, so it has
    // to be refused for its kind and not for its size after reading. The last row depends on the
    // build: with a window the display is missing, without one the window itself is.
    const Case cases[] = {
        {{"--bogus"}, "infobot: unknown option: --bogus (see --help)"},
        {{"--pace", "soon"},
         "infobot: --pace needs a whole number of seconds from 0 to 3600, not soon"},
        {{"--console", "--irc", "irc.example.net/room"},
         "infobot: --irc needs irc://HOST[:PORT]/CHANNEL or ircs://HOST[:PORT]/CHANNEL, not "
         "irc.example.net/room"},
        {{"--console", "--irc", "irc://:99999/room"},
         "infobot: --irc needs irc://HOST[:PORT]/CHANNEL or ircs://HOST[:PORT]/CHANNEL, not "
         "irc://:99999/room"},
        {{"--console", "--config", d + "/none.ini"},
         "infobot: cannot read the settings file " + d + "/none.ini: No such file or directory"},
        {{"--console", "--config", d}, "infobot: the settings file " + d + " is a folder"},
        {{"--console", "--config", "/dev/zero"},
         "infobot: the settings file /dev/zero is not a plain file"},
        {{"--console", "--config", d + "/bad.ini"},
         "infobot: " + d + "/bad.ini, line 3: unknown setting \"foo\" (see --help)"},
        {{"--console", "--data-dir", d},
         "infobot: " + d +
             "/infobot.ini, line 1: switches: not a list of switch numbers from 1 "
             "to 21 (as 1,3-5,7): 1-22: \"1-22\""},
        {{"--console", "--data-dir", d + "/empty", "--set", "foo=bar"},
         "infobot: --set foo=bar: unknown setting \"foo\" (see --help)"},
#ifdef INFOBOT_HAS_GUI
        {{"--data-dir", d + "/empty"},
         "infobot: no display for the window (DISPLAY is not set); run with --console or "
         "--headless instead"},
#else
        {{"--data-dir", d + "/empty"},
         "infobot: this build has no window; use --headless or --console"},
#endif
    };
    // Has no infobot.ini, so the cases that use it as data folder get past the settings file and
    // meet the mistake they are about.
    std::filesystem::create_directories(dir / "empty");
    for (const Case& c : cases) {
        const Outcome outcome = RunProgram(c.args);
        EXPECT_EQ(outcome.code, 2) << c.line;
        // The whole of standard error is compared, so a second line or a stray warning fails the
        // case as well.
        EXPECT_EQ(outcome.errors, c.line + "\n");
    }
    // Nothing was started, so nothing was written.
    EXPECT_FALSE(std::filesystem::exists(dir / "empty" / "Records.txt"));
    std::filesystem::remove_all(dir);
}

TEST(Program, RefusesIrcSettingsThatCannotWorkBeforeConnecting) {
    // Each would otherwise be found at every reconnection, for ever: exit 2 at once, one line
    // that says which file and what is wrong with it.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("infobot-irc-settings-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data");
    // Opening the stream and dropping it at once leaves a file of no bytes.
    std::ofstream(dir / "empty");
    // The password is the first line only, so a file with text further down still counts as empty.
    std::ofstream(dir / "blank-first-line") << "\nsecret\n";
    std::ofstream(dir / "unreadable") << "secret\n";
    std::filesystem::permissions(dir / "unreadable", std::filesystem::perms::none);
    const std::string d = dir.string();
    // A local address, so a run that wrongly went on to connect would not reach an outside server.
    const std::string irc = "irc://127.0.0.1:1/room";
    const std::string ircs = "ircs://127.0.0.1:1/room";
    struct Case {
        std::string url;
        std::string set;
        std::string line;
    };
    std::vector<Case> cases = {
        {irc, "irc_sasl_password_file=" + d + "/none",
         "irc_sasl_password_file " + d + "/none does not exist"},
        {irc, "irc_sasl_password_file=" + d + "/empty",
         "irc_sasl_password_file " + d + "/empty is empty (the password is its first line)"},
        {irc, "irc_sasl_password_file=" + d + "/blank-first-line",
         "irc_sasl_password_file " + d +
             "/blank-first-line is empty (the password is its first line)"},
        {irc, "irc_sasl_password_file=" + d, "irc_sasl_password_file " + d + " is a folder"},
        {ircs, "irc_ca_file=" + d + "/ca.pem", "irc_ca_file " + d + "/ca.pem does not exist"},
        {ircs, "irc_client_cert=" + d + "/bot.pem",
         "irc_client_cert " + d + "/bot.pem does not exist"},
        {ircs, "irc_client_key=" + d + "/bot.key",
         "irc_client_key " + d + "/bot.key does not exist"},
    };
    // Root reads any file.
    if (::geteuid() != 0) {
        // Added only for an ordinary user: root could read the file in spite of its permissions,
        // and the expected refusal would not come.
        cases.push_back(
            {irc, "irc_sasl_password_file=" + d + "/unreadable",
             "irc_sasl_password_file " + d + "/unreadable cannot be read: Permission denied"});
    }
    for (const Case& c : cases) {
        // Everything but the one --set is in order, so the line printed must be about that
        // setting.
        const Outcome outcome =
            RunProgram({"--headless", "--irc", c.url, "--data-dir", d + "/data", "--set", c.set});
        EXPECT_EQ(outcome.code, 2) << c.line;
        EXPECT_EQ(outcome.errors, "infobot: " + c.line + "\n");
    }
    // One bot serves one channel.
    const Outcome two = RunProgram({"--headless", "--irc", "irc://127.0.0.1/#a,#b"});
    EXPECT_EQ(two.code, 2);
    EXPECT_EQ(two.errors,
              "infobot: --irc names one channel, not irc://127.0.0.1/#a,#b (one bot serves one "
              "channel: run one for each, each with its own --data-dir)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "Records.txt"));
    std::filesystem::remove_all(dir);
}

TEST(Program, PrintsItsVersion) {
    for (const char* option : {"--version", "-V"}) {
        // popen goes through the shell and captures standard output only, so a version printed on
        // standard error would leave text empty.
        FILE* out = ::popen((std::string(INFOBOT_PROGRAM) + " " + option).c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
            text.append(buffer, n);
        }
        // pclose returns a status in the form waitpid uses, so it has to be taken apart with the
        // same macros.
        const int status = ::pclose(out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << option;
        // The project's version, and the commit when built from a git checkout.
        const bool git =
            std::filesystem::exists(std::filesystem::path(INFOBOT_SOURCE_DIR) / ".git");
        // The form expected depends on whether the source folder has a .git entry; a file of that
        // name, as in a linked worktree, counts too. regex_match must cover the whole text, so the
        // newline is required and nothing may follow it.
        EXPECT_TRUE(std::regex_match(text, std::regex(git ? "infobot \\d+\\.\\d+\\.\\d+ \\(commit "
                                                            "[0-9a-f]{12}\\)\n"
                                                          : "infobot \\d+\\.\\d+\\.\\d+\n")))
            << option << ": " << text;
    }
}

// The text of a manual page as it reads: font changes dropped, "\-" as "-".
std::string ManualText() {
    std::string text =
        test_support::ReadBytes(std::filesystem::path(INFOBOT_SOURCE_DIR) / "doc" / "infobot.1");
    std::string out;
    // For example, "\fB\-\-set\fR" comes out as "--set". A backslash before another character, or
    // at the very end, is copied as it is.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'f') {
            // With the loop's own step this passes three characters, so it fits font names of one
            // letter only.
            i += 2;  // \fB, \fI, \fR, \fP
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
            out.push_back('-');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

TEST(Program, TheManualNamesEveryOptionAndSetting) {
    const std::string manual = ManualText();
    for (const OptionHelp& option : OptionTable()) {
        // An entry of the OPTIONS list: ".B --console", ".BI --irc " URL"", ".BR --help ...".
        const std::string name(option.name);
        // The newline or space after the name is part of the search, so an entry for
        // --set-aside-journal does not pass for one for --set.
        EXPECT_TRUE(manual.find("\n.B " + name + "\n") != std::string::npos ||
                    manual.find("\n.BI " + name + " ") != std::string::npos ||
                    manual.find("\n.BR " + name + " ") != std::string::npos)
            << name << " is not described in doc/infobot.1";
        // And the option is one the program takes.
        Options options;
        std::vector<std::string> args = {"infobot", std::string(option.name)};
        // "x=1" only fills the place of the argument. Some options will refuse it as a value,
        // which is fine here: the test fails only on "unknown option".
        if (!option.argument.empty()) args.push_back("x=1");
        // Filled once args is complete, because a later push_back there could move the strings and
        // leave these pointers dangling.
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        EXPECT_EQ(ParseOptions(static_cast<int>(argv.size()), argv.data(), options)
                      .find("unknown option"),
                  std::string::npos)
            << option.name;
    }
    // Goes through the defaults, so a setting added to the program without a manual entry fails
    // here.
    for (const auto& [key, value] : Settings::Defaults()) {
        EXPECT_NE(manual.find("\n.B " + key + "\n"), std::string::npos)
            << "setting " << key << " is not described in doc/infobot.1";
    }
}

TEST(Program, TheSampleCommandsListIsTheOneTheProgramPrints) {
    // Regenerate with: infobot --commands > samples/commands.txt
    const auto path = std::filesystem::path(INFOBOT_SOURCE_DIR) / "samples" / "commands.txt";
    EXPECT_EQ(test_support::ReadBytes(path), CommandsText());
}

TEST(Program, TheSampleSettingsListEveryKeyWithItsDefaultAndWhatItDoes) {
    const auto path = std::filesystem::path(INFOBOT_SOURCE_DIR) / "samples" / "infobot.ini";
    const std::string text = test_support::ReadBytes(path);
    // It is a good settings file that changes nothing.
    Settings settings;
    const auto problems = settings.LoadIni(text);
    // front() on an empty list would be undefined, but the message is evaluated only when the
    // check fails, and then there is a problem to show.
    EXPECT_TRUE(problems.empty()) << problems.front();
    std::istringstream lines(text);
    std::string line;
    std::string previous;
    std::vector<std::string> keys;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != '#' && line[0] != ';') {
            // Cuts at the first " =", so both "key = value" and "key =" give the key.
            const std::string key = line.substr(0, line.find(" ="));
            keys.push_back(key);
            // The line directly above must be a comment. A blank line between them, or a second
            // key under the same comment, fails.
            EXPECT_TRUE(!previous.empty() && previous[0] == '#')
                << key << " has no line of explanation above it";
            const std::string value = Settings().Get(key);
            // The spacing is fixed: one space on each side of the sign, and nothing after it when
            // the default is empty.
            EXPECT_EQ(line, value.empty() ? key + " =" : key + " = " + value) << "not the default";
        }
        // Kept for comments and blank lines too, since the check above is about the line just
        // before, whatever it was.
        previous = line;
    }
    for (const auto& [key, value] : Settings::Defaults()) {
        // Exactly one: a key listed twice fails just like a missing one.
        EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 1)
            << key << " is not in samples/infobot.ini";
    }
}

}  // namespace
}  // namespace infobot
