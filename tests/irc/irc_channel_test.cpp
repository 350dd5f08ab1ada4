// The unchanged bot serving a real IRC channel: ngircd on loopback, the bot on the simulated
// client over an IrcRoom, and people played by plain sockets.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/console.h"
#include "app/headless.h"
#include "chat/bot.h"
#include "client/irc_room.h"
#include "client/sim_client.h"
#include "common/version.h"
#include "desktop/sim_desktop.h"
#include "irc/irc_bot.h"
#include "irc/irc_support.h"
#include "support/fake_clock.h"
#include "support/harness.h"

namespace infobot::irctest {
namespace {

// The help reply as the bot types it (and its transcript shows it).
std::string HelpHtml(const std::string& name) {
    return "[<a href=\"http://www.example.com/downloads/commands.txt\">" + name +
           " click here for list of commands</a>]";
}

// The lines of a log, one a line, for a failure's message.
std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The help reply as people on IRC see it.
std::string HelpReply(const std::string& name) {
    return "[" + name +
           " click here for list of commands http://www.example.com/downloads/commands.txt ]";
}

class IrcChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NgIrcd::Available()) GTEST_SKIP() << "ngircd is not installed";
        server_ = std::make_unique<NgIrcd>();
    }
    // Starts the bot first, so that it holds channel op.
    void StartBot() {
        bot_ = std::make_unique<IrcBot>(server_->port());
        ASSERT_TRUE(bot_->Start()) << "the bot never joined";
        ASSERT_TRUE(Loaded());
    }
    bool Loaded() {
        return WaitUntil([&] { return Shown(bot_->room().nick() + ": [info bot] - Loaded"); }, step,
                         10);
    }
    // A person who signs on and joins the channel.
    std::unique_ptr<Person> Arrive(const std::string& nick) {
        auto person = std::make_unique<Person>(nick);
        EXPECT_TRUE(person->SignOn(server_->port(), step));
        EXPECT_TRUE(person->Join(kChannel, step));
        return person;
    }
    bool Shown(const std::string& line) const {
        const Lines& t = bot_->transcript;
        return std::find(t.begin(), t.end(), line) != t.end();
    }
    // What person hears from the bot: count lines (waiting up to seconds for them), then
    // whatever else the bot says to the lines person has said, up to a fence.
    Lines BotSays(Person& person, std::size_t count, double seconds = 10) {
        Lines said;
        WaitUntil(
            [&] {
                for (std::string& text : person.TextsFrom(bot_->room().nick())) {
                    if (!IrcBot::IsFence(text)) said.push_back(std::move(text));
                }
                return said.size() >= count;
            },
            step, seconds);
        // Anything beyond is a fault too: the fence brings it in.
        for (std::string& text : bot_->Fence(person, step)) said.push_back(std::move(text));
        return said;
    }

    // Waits until person sees the bot (nick InfoBot, run by the program) say text.
    static bool ProgramSays(Person& person, const std::string& text, double seconds) {
        return person.WaitFor(
            [&](const client::IrcMessage& m) {
                return m.command == "PRIVMSG" && m.nick == "InfoBot" && m.params.size() == 2 &&
                       m.params[1] == text;
            },
            [] {}, seconds);
    }
    // The options of the program serving the test's channel.
    Options ProgramOptions() const {
        Options options;
        options.irc = "irc://127.0.0.1:" + std::to_string(server_->port()) + "/room";
        options.data_dir = server_->dir() / "data";
        options.pace = 0;
        std::filesystem::create_directories(options.data_dir);
        return options;
    }

    std::unique_ptr<NgIrcd> server_;
    std::unique_ptr<IrcBot> bot_;
    std::function<void()> step = [this] {
        if (bot_) bot_->Step();
    };
};

TEST_F(IrcChannelTest, AnswersInTheChannelAndShowsItsPeople) {
    StartBot();
    EXPECT_EQ(bot_->client().room_title(), "room");
    auto bob = Arrive("Bob");
    ASSERT_TRUE(
        WaitUntil([&] { return Shown("OnlineHost: Bob has entered the room."); }, step, 10));
    EXPECT_EQ(bot_->client().people(), (Lines{"InfoBot", "Bob"}));
    BotSays(*bob, 0);  // whatever the arrival brings
    bob->Say(kChannel, ".help");
    EXPECT_EQ(BotSays(*bob, 1), Lines{HelpReply("Bob")});
    EXPECT_TRUE(Shown("Bob: .help"));
    EXPECT_TRUE(Shown("InfoBot: " + HelpHtml("Bob")));
}

TEST_F(IrcChannelTest, WarnsThatNicksCanBeTakenOnANetworkWithoutAccounts) {
    StartBot();
    EXPECT_FALSE(bot_->room().accounts());
    EXPECT_EQ(bot_->room().own_name(), "InfoBot");
    EXPECT_TRUE(std::any_of(bot_->log.begin(), bot_->log.end(), [](const std::string& l) {
        return l.find(
                   "warning: IRC: people are known by their nicks here (the network has no "
                   "accounts): anyone can take a member's nick") != std::string::npos;
    }));
}

TEST_F(IrcChannelTest, TakesAnotherNickWhenItsNameIsTaken) {
    auto squatter = std::make_unique<Person>("InfoBot");
    ASSERT_TRUE(squatter->SignOn(server_->port(), step));
    StartBot();
    EXPECT_EQ(bot_->room().nick(), "InfoBot_");
    EXPECT_EQ(bot_->client().screen_name(), "InfoBot_");
    EXPECT_EQ(bot_->desktop().Title(bot_->client().welcome_window()), "Welcome, InfoBot_!");
    auto bob = Arrive("Bob");
    BotSays(*bob, 0);
    bob->Say(kChannel, ".help");
    EXPECT_EQ(BotSays(*bob, 1), Lines{HelpReply("Bob")});
}

TEST_F(IrcChannelTest, ComesBackAfterTheServerDropsIt) {
    StartBot();
    auto bob = Arrive("Bob");
    bob->Send("OPER admin secret");
    ASSERT_TRUE(bob->WaitFor([](const client::IrcMessage& m) { return m.command == "381"; }, step));
    bob->Send("KILL InfoBot :testing the reconnect");
    ASSERT_TRUE(WaitUntil([&] { return !bot_->room().InChannel(); }, step, 10));
    ASSERT_TRUE(WaitUntil([&] { return bot_->room().InChannel(); }, step, 15)) << "no rejoin";
    BotSays(*bob, 0);
    bob->Say(kChannel, ".help");
    EXPECT_EQ(BotSays(*bob, 1), Lines{HelpReply("Bob")});
}

// Members' replies are never dropped and keep their order (guests' go in turns, bounded).
TEST_F(IrcChannelTest, AnswersABurstCompletelyAndInOrder) {
    StartBot();
    auto bob = Arrive("Bob");
    auto carol = Arrive("Carol");
    bob->Say(kChannel, ".handle Bob");
    carol->Say(kChannel, ".handle Carol");
    BotSays(*bob, 2);
    for (int i = 0; i < 25; ++i) {
        bob->Say(kChannel, ".help");
        carol->Say(kChannel, ".help");
    }
    const Lines said = BotSays(*bob, 50, 60);
    // The order the bot heard the 50 commands in is the order its answers must keep.
    Lines expected;
    for (const std::string& line : bot_->transcript) {
        if (line == "Bob: .help") expected.push_back(HelpReply("Bob"));
        if (line == "Carol: .help") expected.push_back(HelpReply("Carol"));
    }
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_EQ(said, expected);
}

TEST_F(IrcChannelTest, KeepsMessagesForAMemberUntilTheyComeBack) {
    StartBot();
    auto bob = Arrive("Bob");
    auto carol = Arrive("Carol");
    BotSays(*bob, 0);
    bob->Say(kChannel, ".handle Bob");
    EXPECT_EQ(BotSays(*bob, 1), Lines{"Bob, type .help for a list of commands."});
    carol->Say(kChannel, ".handle Carol");
    EXPECT_EQ(BotSays(*bob, 1), Lines{"Carol, type .help for a list of commands."});
    bob->Send("PART #room :later");
    ASSERT_TRUE(WaitUntil([&] { return Shown("OnlineHost: Bob has left the room."); }, step, 10));
    carol->TextsFrom("InfoBot");  // what Carol saw so far
    carol->Say(kChannel, ".msg Bob,see you at eight");
    EXPECT_EQ(BotSays(*carol, 1), Lines{"msg to [Bob] Saved in slot 2"});
    ASSERT_TRUE(bob->Join(kChannel, step));
    EXPECT_EQ(BotSays(*bob, 3), (Lines{"[Bob] you have 2 message.", "Welcome New member!",
                                       "[Carol] see you at eight"}));
}

TEST_F(IrcChannelTest, IgnoresABannedPerson) {
    StartBot();
    bot_->bot().state().List1.Add("eve");
    auto eve = Arrive("Eve");
    auto bob = Arrive("Bob");
    BotSays(*bob, 0);
    eve->Say(kChannel, ".help");
    bob->Say(kChannel, ".help");
    EXPECT_EQ(BotSays(*bob, 1), Lines{HelpReply("Bob")});
}

TEST_F(IrcChannelTest, EjectsFromItsOwnAccountWithChannelOp) {
    StartBot();
    auto bob = Arrive("Bob");
    BotSays(*bob, 0);
    // The person running the bot types in the room from the bot's own account.
    bot_->room().Say(".eject Bob");
    ASSERT_TRUE(bob->WaitFor(
        [](const client::IrcMessage& m) {
            return m.command == "KICK" && m.params.size() >= 2 && m.params[1] == "Bob";
        },
        step));
    EXPECT_TRUE(WaitUntil([&] { return Shown("OnlineHost: Bob has left the room."); }, step, 5));
    EXPECT_EQ(bot_->client().people(), Lines{"InfoBot"});
}

TEST_F(IrcChannelTest, EjectWithoutChannelOpIsLoggedOncePerCause) {
    auto bob = Arrive("Bob");  // Bob holds op; the bot joins second and gets none
    StartBot();
    BotSays(*bob, 0);
    const auto warnings = [&] {
        return std::count_if(bot_->log.begin(), bot_->log.end(), [](const std::string& line) {
            return line ==
                   "warning: IRC: the bot is not a channel operator in #room, so the server "
                   "refuses to kick (482): give it op for .eject";
        });
    };
    bot_->room().Say(".eject Bob");
    EXPECT_TRUE(WaitUntil([&] { return warnings() == 1; }, step, 10)) << Joined(bot_->log);
    bot_->room().Say(".eject Bob");
    bot_->room().Say(".eject Bob");
    BotSays(*bob, 0);
    BotSays(*bob, 0);  // the refusals of the KICKs before the first fence are in by now
    EXPECT_EQ(warnings(), 1) << Joined(bot_->log);
    EXPECT_EQ(bot_->client().people().size(), 2u);
}

TEST_F(IrcChannelTest, APrivateMessageGetsOneNoticeAndRunsNoCommand) {
    StartBot();
    auto bob = Arrive("Bob");
    BotSays(*bob, 0);
    const std::string bot = bot_->room().nick();
    const auto notices = [&](const std::string& text) {
        bob->Drain();
        return std::count_if(bob->seen.begin(), bob->seen.end(), [&](const client::IrcMessage& m) {
            return m.command == "NOTICE" && m.nick == bot && m.params.size() == 2 &&
                   m.params[0] == "Bob" && m.params[1] == text;
        });
    };
    const std::string answer = "I answer in #room only: say .help there.";
    const std::string version = "\x01VERSION infobot " + VersionText() + "\x01";
    bob->Send("PRIVMSG " + bot + " :.handle Bob");
    bob->Send("PRIVMSG " + bot + " :.help");
    bob->Send("PRIVMSG " + bot + " :\x01VERSION\x01");
    // The version comes last, so any second answer would have come before it.
    EXPECT_TRUE(WaitUntil([&] { return notices(version) == 1; }, step, 10));
    EXPECT_EQ(notices(answer), 1);
    // Nothing was said in the channel, and no command ran.
    EXPECT_EQ(BotSays(*bob, 0), Lines{});
    EXPECT_TRUE(bot_->bot().state().lst.empty());
    for (const std::string& line : bot_->transcript)
        EXPECT_FALSE(line.starts_with("Bob: .")) << line;
    // In the channel, the same person is answered as ever.
    bob->Say(kChannel, ".help");
    EXPECT_EQ(BotSays(*bob, 1), Lines{HelpReply("Bob")});
}

TEST_F(IrcChannelTest, TlsToAPlainPortFailsWithinSecondsAndSaysThePortMayNotBeTls) {
    client::IrcRoomOptions options = IrcBot::Options(server_->port());
    options.address.tls = true;
    bot_ = std::make_unique<IrcBot>(options);
    const auto start = std::chrono::steady_clock::now();
    const auto hinted = [&] {
        return std::any_of(bot_->log.begin(), bot_->log.end(), [](const std::string& line) {
            return line.find("the port may not speak TLS") != std::string::npos;
        });
    };
    ASSERT_TRUE(WaitUntil(hinted, step, 15)) << Joined(bot_->log);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST_F(IrcChannelTest, HeadlessRunsUntilSignalledAndSaysGoodbye) {
    auto bob = Arrive("Bob");  // the bot comes second here: no op needed
    Options options = ProgramOptions();
    options.headless = true;
    const auto log_file = server_->dir() / "headless.log";
    const pid_t child = ::fork();
    if (child == 0) {
        const int log = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log >= 0) ::dup2(log, STDERR_FILENO);
        const int code = RunHeadless(options);
        ::_exit(code);
    }
    ASSERT_GT(child, 0);
    EXPECT_TRUE(ProgramSays(*bob, "[info bot] - Loaded", 15));
    bob->Say(kChannel, ".help");
    EXPECT_TRUE(ProgramSays(*bob, HelpReply("Bob"), 10));
    ::kill(child, SIGTERM);
    EXPECT_TRUE(ProgramSays(*bob, "[info bot] - UnLoaded", 15));
    int status = -1;
    WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, [] {}, 20);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(
        bob->WaitFor([](const client::IrcMessage& m) { return m.command == "QUIT"; }, [] {}, 5));
    // The log tells the operator what happened, with times, and keeps the chat out.
    const std::string log = test_support::ReadBytes(log_file);
    EXPECT_NE(log.find(" info: infobot " + VersionText() + " starting\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(" info: IRC: connected\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" info: shutting down\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(".help"), std::string::npos) << log;
    EXPECT_EQ(log.find("Loaded"), std::string::npos) << log;
}

TEST_F(IrcChannelTest, HeadlessReadsItsSettingsAgainOnHangUp) {
    auto bob = Arrive("Bob");
    Options options = ProgramOptions();
    options.headless = true;
    const auto ini = options.data_dir / "infobot.ini";
    const auto write = [&](const std::string& text) {
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
    };
    write("commands_page = http://a.example/commands.txt\n");
    const auto help = [](const std::string& page) {
        return "[Bob click here for list of commands " + page + " ]";
    };
    const auto log_file = server_->dir() / "reload.log";
    const pid_t child = ::fork();
    if (child == 0) {
        const int log = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log >= 0) ::dup2(log, STDERR_FILENO);
        ::_exit(RunHeadless(options));
    }
    ASSERT_GT(child, 0);
    ASSERT_TRUE(ProgramSays(*bob, "[info bot] - Loaded", 15));
    bob->Say(kChannel, ".help");
    EXPECT_TRUE(ProgramSays(*bob, help("http://a.example/commands.txt"), 10));
    const auto logged = [&](const std::string& line) {
        return WaitUntil(
            [&] { return test_support::ReadBytes(log_file).find(line) != std::string::npos; },
            [] {}, 10);
    };

    // What the bot reads at each use and the room's pacing change at once; the connection's
    // identity waits for a restart.
    write(
        "commands_page = http://b.example/list.txt\nswitches = 1-12,14-21\nsend_burst = 9\n"
        "irc_identity = nick\n");
    ::kill(child, SIGHUP);
    EXPECT_TRUE(
        logged("info: settings read again: now in use: commands_page, switches, send_burst\n"))
        << test_support::ReadBytes(log_file);
    EXPECT_TRUE(
        logged("warning: settings changed that take a restart (the old values hold "
               "until then): irc_identity\n"));
    bob->Say(kChannel, ".help");
    EXPECT_TRUE(ProgramSays(*bob, help("http://b.example/list.txt"), 10));

    // A mistake in the file changes nothing, and the bot lives on.
    write("commands_page = http://c.example/\nno_such_key = 1\n");
    ::kill(child, SIGHUP);
    EXPECT_TRUE(logged("error: the settings were not read again, nothing changed: "));
    bob->Say(kChannel, ".help");
    EXPECT_TRUE(ProgramSays(*bob, help("http://b.example/list.txt"), 10));

    ::kill(child, SIGTERM);
    EXPECT_TRUE(ProgramSays(*bob, "[info bot] - UnLoaded", 15));
    int status = -1;
    WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, [] {}, 20);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(IrcChannelTest, ConsoleServesTheChannelWhileNothingIsTyped) {
    auto bob = Arrive("Bob");
    Options options = ProgramOptions();
    options.console = true;
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    std::ostringstream out;
    std::ostringstream log;
    int code = -1;
    std::thread console([&] { code = RunConsole(options, input[0], out, log); });
    // Nothing is typed: the bot must still sign on, announce itself and answer.
    EXPECT_TRUE(ProgramSays(*bob, "[info bot] - Loaded", 15));
    bob->Say(kChannel, ".help");
    EXPECT_TRUE(ProgramSays(*bob, HelpReply("Bob"), 10));
    // A typed line is said from the bot's own account.
    const std::string typed = "hello from the console\n";
    ASSERT_EQ(::write(input[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_TRUE(ProgramSays(*bob, "hello from the console", 10));
    ::close(input[1]);  // the end of input shuts the bot down
    EXPECT_TRUE(ProgramSays(*bob, "[info bot] - UnLoaded", 15));
    console.join();
    ::close(input[0]);
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.str().find("Bob: .help\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace infobot::irctest
