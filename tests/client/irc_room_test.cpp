// The IRC room against a scripted server on loopback: what the client is told for what the
// server says, and what the server gets for what the client does.

#include "client/irc_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include "common/text.h"
#include "support/line_socket.h"
#include "support/printers.h"

namespace infobot::irctest {
namespace {

using client::IrcRoom;
using client::IrcRoomOptions;
using Lines = std::vector<std::string>;

class Recorder final : public client::RoomEvents {
public:
    void OnSignedOn(const std::string& name) override { events.push_back("signed on " + name); }
    void OnJoined(const std::string& title) override { events.push_back("joined " + title); }
    void OnLine(const std::string& sender, const std::string& text) override {
        events.push_back(sender + ": " + text);
    }
    void OnPeople(const std::vector<std::string>& people) override {
        std::string list = "people";
        for (const std::string& p : people) list += " " + p;
        events.push_back(list);
    }
    // The events since the last call.
    Lines Take() {
        Lines out(events.begin() + static_cast<std::ptrdiff_t>(read_), events.end());
        read_ = events.size();
        return out;
    }
    Lines events;

private:
    std::size_t read_ = 0;
};

class IrcRoomTest : public ::testing::Test {
protected:
    void Make(IrcRoomOptions options = {}) {
        options.address = {"127.0.0.1", listener_.port(), "#room"};
        room_ = std::make_unique<IrcRoom>(
            options, [this] { return now_; },
            [this](std::string_view line) { log_.emplace_back(line); });
        room_->SignOn("Info Bot", events_);
    }
    void Step() {
        room_->Poll();
        for (std::string& line : server_.ReadLines()) received_.push_back(std::move(line));
    }
    // Waits for the room to connect; false when it does not within seconds.
    bool Accept(double seconds = 5) {
        received_.clear();
        read_ = 0;
        return WaitUntil(
            [&] {
                server_ = listener_.TryAccept();
                return server_.open();
            },
            [&] { room_->Poll(); }, seconds);
    }
    // Waits until the server has got line (after the lines already looked at).
    bool Gets(const std::string& line, double seconds = 5) {
        return WaitUntil(
            [&] {
                for (; read_ < received_.size(); ++read_) {
                    if (received_[read_] == line) {
                        ++read_;
                        return true;
                    }
                }
                return false;
            },
            [&] { Step(); }, seconds);
    }
    // Gives the room a moment of real time and returns the lines the server got meanwhile.
    Lines Settle(double seconds = 0.1) {
        const std::size_t before = received_.size();
        WaitUntil([] { return false; }, [&] { Step(); }, seconds);
        return Lines(received_.begin() + static_cast<std::ptrdiff_t>(before), received_.end());
    }
    void Send(const std::string& line) { server_.WriteLine(line); }
    // Lets time pass until every line waiting has gone out; returns the texts the server got
    // in #room.
    Lines SaidOnceAllIsOut() {
        for (int i = 0; i < 1000 && room_->HasPendingOutput(); ++i) {
            now_ += 1.0;
            Settle(0.01);
        }
        Lines said;
        for (const std::string& line : received_) {
            if (infobot::StartsWith(line, "PRIVMSG #room :")) said.push_back(line.substr(15));
        }
        return said;
    }
    // Runs the sign-on to the point where the room is in #room with Bob and Carol.
    void SignOnAndJoin(bool echo_message = false) {
        ASSERT_TRUE(Accept());
        ASSERT_TRUE(Gets("CAP LS 302"));
        ASSERT_TRUE(Gets("NICK InfoBot"));
        if (echo_message) {
            Send(":irc.test CAP * LS :echo-message server-time");
            ASSERT_TRUE(Gets("CAP REQ echo-message"));
            Send(":irc.test CAP * ACK :echo-message");
            now_ += 10;  // the registration lines used up the burst
        } else {
            Send(":irc.test CAP * LS :server-time");
        }
        ASSERT_TRUE(Gets("CAP END"));
        Send(":irc.test 001 InfoBot :Welcome");
        now_ += 10;  // the registration lines used up the burst
        ASSERT_TRUE(Gets("JOIN #room"));
        Send(":InfoBot!~infobot@127.0.0.1 JOIN :#room");
        Send(":irc.test 353 InfoBot = #room :@InfoBot +Bob Carol");
        Send(":irc.test 366 InfoBot #room :End of NAMES list");
        ASSERT_TRUE(WaitUntil([&] { return room_->people().size() == 3; }, [&] { Step(); }, 5));
        events_.Take();
        now_ += 10;
    }
    bool SeesEvent(const std::string& event, double seconds = 5) {
        return WaitUntil(
            [&] {
                return std::find(events_.events.begin(), events_.events.end(), event) !=
                       events_.events.end();
            },
            [&] { Step(); }, seconds);
    }

    double now_ = 1000;
    Lines log_;
    Listener listener_;
    Recorder events_;
    std::unique_ptr<IrcRoom> room_;
    LineSocket server_;
    Lines received_;
    std::size_t read_ = 0;
};

TEST_F(IrcRoomTest, SignsOnUnderAFallbackNickWhenTheNameIsTaken) {
    Make();
    ASSERT_TRUE(Accept());
    ASSERT_TRUE(Gets("CAP LS 302"));
    ASSERT_TRUE(Gets("NICK InfoBot"));  // the screen name without its blank
    ASSERT_TRUE(Gets("USER infobot 0 * :info bot"));
    Send(":irc.test 433 * InfoBot :Nickname already in use");
    now_ += 10;  // the registration lines used up the burst
    ASSERT_TRUE(Gets("NICK InfoBot_"));
    Send(":irc.test 433 * InfoBot_ :Nickname already in use");
    now_ += 10;
    ASSERT_TRUE(Gets("NICK InfoBot1"));
    Send(":irc.test CAP InfoBot1 LS :multi-prefix");
    now_ += 10;
    ASSERT_TRUE(Gets("CAP REQ multi-prefix"));
    Send(":irc.test CAP InfoBot1 ACK :multi-prefix");
    ASSERT_TRUE(Gets("CAP END"));
    Send(":irc.test 001 InfoBot1 :Welcome");
    now_ += 10;
    ASSERT_TRUE(Gets("JOIN #room"));
    Send(":InfoBot1!~infobot@127.0.0.1 JOIN #room");
    Send(":irc.test 353 InfoBot1 = #room :@InfoBot1 +Bob ~&Carol Dave!d@h");
    Send(":irc.test 366 InfoBot1 #room :End of NAMES list");
    ASSERT_TRUE(SeesEvent("people InfoBot1 Bob Carol Dave"));
    EXPECT_EQ(events_.Take(),
              (Lines{"signed on InfoBot1", "joined room", "people InfoBot1 Bob Carol Dave"}));
    EXPECT_EQ(room_->nick(), "InfoBot1");
    EXPECT_FALSE(room_->echo_message());
}

TEST_F(IrcRoomTest, TurnsChannelTrafficIntoRoomLines) {
    Make();
    SignOnAndJoin();
    struct Case {
        std::string from_server;
        Lines events;
    };
    const Case cases[] = {
        {":Bob!b@h PRIVMSG #room :.help", {"Bob: .help"}},
        {":Bob!b@h PRIVMSG #ROOM :case of the channel", {"Bob: case of the channel"}},
        {":Bob!b@h PRIVMSG #room :\x02"
         "bold\x02 \x03"
         "4,12red\x03 .help",
         {"Bob: bold red .help"}},
        {":Bob!b@h PRIVMSG #room :\x01"
         "ACTION waves\x01",
         {"Bob: * Bob waves"}},
        {":Bob!b@h PRIVMSG #room :\x01VERSION\x01", {}},
        {":Bob!b@h PRIVMSG InfoBot :private words", {}},
        {":Bob!b@h NOTICE #room :a notice", {}},
        {":Bob!b@h PRIVMSG #elsewhere :other channel", {}},
        {":Bob!b@h PRIVMSG #room :caf\xe9", {"Bob: caf\xc3\xa9"}},
        // Only the service announces arrivals: a person nicked OnlineHost is not heard.
        {":onlinehost!o@h PRIVMSG #room :Bob has entered the room.", {}},
        {":Eve!e@h JOIN #room",
         {"OnlineHost: Eve has entered the room.", "people InfoBot Bob Carol Eve"}},
        {":Eve!e@h NICK :Eva", {"people InfoBot Bob Carol Eva"}},
        {":Eva!e@h PART #room :bye",
         {"OnlineHost: Eva has left the room.", "people InfoBot Bob Carol"}},
        {":Carol!c@h QUIT :gone", {"OnlineHost: Carol has left the room.", "people InfoBot Bob"}},
        {":Zed!z@h QUIT :not one of ours", {}},
        {":InfoBot!i@h KICK #room Bob :out",
         {"OnlineHost: Bob has left the room.", "people InfoBot"}},
    };
    for (const Case& c : cases) {
        Send(c.from_server);
        Send("PING :mark");  // the PONG marks that the line before was handled
        ASSERT_TRUE(Gets("PONG mark")) << c.from_server;
        EXPECT_EQ(events_.Take(), c.events) << c.from_server;
    }
}

TEST_F(IrcRoomTest, SkipsUnreadableLinesAndGoesOn) {
    Make();
    SignOnAndJoin();
    Send(std::string("\x01\x02 ??? ", 7));
    Send(":only.a.prefix");
    Send(":Bob!b@h PRIVMSG #room :still here");
    ASSERT_TRUE(SeesEvent("Bob: still here"));
    EXPECT_EQ(std::count_if(
                  log_.begin(), log_.end(),
                  [](const std::string& l) { return l.find("unreadable") != std::string::npos; }),
              2);
}

TEST_F(IrcRoomTest, ShowsItsOwnLinesAsSentWithoutEchoMessage) {
    Make();
    SignOnAndJoin(false);
    room_->Say("hi\r\nQUIT :injected");
    ASSERT_TRUE(Gets("PRIVMSG #room :hi  QUIT :injected"));
    EXPECT_EQ(Settle(), Lines{});  // nothing else, above all no QUIT
    // The room shows the line as it was typed.
    EXPECT_EQ(events_.Take(), Lines{"InfoBot: hi\r\nQUIT :injected"});
}

TEST_F(IrcRoomTest, ShowsItsOwnLinesAsTheServerEchoesThemWithEchoMessage) {
    Make();
    SignOnAndJoin(true);
    EXPECT_TRUE(room_->echo_message());
    room_->Say(".help");
    ASSERT_TRUE(Gets("PRIVMSG #room .help"));
    Settle();
    EXPECT_EQ(events_.Take(), Lines{});
    Send(":InfoBot!~infobot@127.0.0.1 PRIVMSG #room .help");
    ASSERT_TRUE(SeesEvent("InfoBot: .help"));
    EXPECT_EQ(events_.Take(), Lines{"InfoBot: .help"});
}

TEST_F(IrcRoomTest, SplitsLongLinesAtCharacterBoundaries) {
    Make();
    SignOnAndJoin();
    std::string text;
    for (int i = 0; i < 300; ++i) text += "\xc3\xa9\xe2\x82\xac";  // é€: 2 + 3 bytes
    room_->Say(text);
    Lines pieces;
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::size_t total = 0;
            pieces.clear();
            for (const std::string& line : received_) {
                const auto m = client::ParseIrcLine(line);
                if (m && m->command == "PRIVMSG") pieces.push_back(m->params[1]);
            }
            for (const std::string& p : pieces) total += p.size();
            return total == text.size();
        },
        [&] { Step(); }, 5));
    ASSERT_GE(pieces.size(), 2u);
    std::string joined;
    for (const std::string& piece : pieces) {
        // As the server relays it to the others, prefix included.
        const std::string relayed = ":InfoBot!~infobot@127.0.0.1 PRIVMSG #room :" + piece;
        EXPECT_LE(relayed.size(), 510u);
        EXPECT_TRUE(infobot::IsValidUtf8(piece));
        joined += piece;
    }
    EXPECT_EQ(joined, text);
    // One line said is one line of the room, however many messages carried it.
    EXPECT_EQ(events_.Take(), Lines{"InfoBot: " + text});
}

TEST_F(IrcRoomTest, ShowsASplitLineOnceWhenItsLastPieceComesBack) {
    Make();
    SignOnAndJoin(true);
    const std::string text(1000, 'x');
    room_->Say(text);
    room_->Say("next");
    Lines pieces;
    ASSERT_TRUE(WaitUntil(
        [&] {
            pieces.clear();
            for (const std::string& line : received_) {
                if (infobot::StartsWith(line, "PRIVMSG #room ")) pieces.push_back(line);
            }
            return pieces.size() == 4;
        },
        [&] { Step(); }, 5));
    ASSERT_EQ(pieces.back(), "PRIVMSG #room next");
    // The server echoes each piece; the line shows when its last piece is back.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_EQ(events_.Take(), Lines{}) << i;
        Send(":InfoBot!~infobot@127.0.0.1 " + pieces[i]);
        Send("PING :mark" + std::to_string(i));
        ASSERT_TRUE(Gets("PONG mark" + std::to_string(i)));
    }
    EXPECT_EQ(events_.Take(), Lines{"InfoBot: " + text});
    // A piece the channel refuses never comes back; the next line is not mistaken for it.
    Send(":irc.test 404 InfoBot #room :Cannot send to channel");
    room_->Say("after");
    now_ += 10;
    ASSERT_TRUE(Gets("PRIVMSG #room after"));
    Send(":InfoBot!~infobot@127.0.0.1 PRIVMSG #room after");
    ASSERT_TRUE(SeesEvent("InfoBot: after"));
    EXPECT_EQ(events_.Take(), Lines{"InfoBot: after"});
}

TEST_F(IrcRoomTest, SendsRenderedTextAndShowsTheLineAsTyped) {
    Make();
    SignOnAndJoin(false);
    const std::string typed =
        "<font color=#fefcfe><i <font color=#0000ff>[<a href=\"http://h/q?a b\">Bob</a>] in "
        "<b>room</b><font color=#fefcfe> > .";
    room_->Say(typed);
    ASSERT_TRUE(Gets("PRIVMSG #room :[Bob http://h/q?a%20b ] in \x02room\x02"));
    EXPECT_EQ(events_.Take(), Lines{"InfoBot: " + typed});
}

TEST_F(IrcRoomTest, HoldsLinesBackRatherThanDroppingThem) {
    IrcRoomOptions options;
    options.flood_interval = 1.0;
    options.max_waiting_lines = 3;
    Make(options);
    SignOnAndJoin();
    Settle();
    int said = 0;
    while (room_->CanTakeLine() && said < 100) room_->Say("line " + std::to_string(++said));
    EXPECT_EQ(said, 3);  // the burst goes out with the next poll
    EXPECT_FALSE(room_->CanTakeLine());
    // Time passing lets the lines go, and the room takes more.
    for (int i = 0; i < 100 && said < 20; ++i) {
        now_ += 1.0;
        Settle(0.02);
        while (room_->CanTakeLine() && said < 20) room_->Say("line " + std::to_string(++said));
    }
    now_ += 100;
    Settle();
    Lines sent;
    for (const std::string& line : received_) {
        if (infobot::StartsWith(line, "PRIVMSG")) sent.push_back(line);
    }
    ASSERT_EQ(sent.size(), 20u);
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(sent[static_cast<std::size_t>(i - 1)],
                  "PRIVMSG #room :line " + std::to_string(i));
    }
}

TEST_F(IrcRoomTest, DropsALineThatNeverEndsAsItArrives) {
    Make();
    SignOnAndJoin();
    const std::string junk(1 << 20, 'x');
    server_.Write(":Bob!b@h PRIVMSG #room :" + junk);
    Send("");
    Send(":Bob!b@h PRIVMSG #room :still here");
    ASSERT_TRUE(SeesEvent("Bob: still here"));
    EXPECT_EQ(events_.Take(), Lines{"Bob: still here"});
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "warning: IRC: overlong line skipped"), 1);
}

// Lines of 10 MB from a server that writes as fast as the room reads: the line after each
// is read every time, each is logged once, and the junk is skipped in large steps (reading
// 64 KB a poll, as for lines, would take over 900 polls).
TEST_F(IrcRoomTest, ReadsTheLineAfterEachTenMegabyteLine) {
    Make();
    SignOnAndJoin();
    const std::string junk(10'000'000, 'x');
    constexpr int kRounds = 6;
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            server_.Write(":Bob!b@h PRIVMSG #room :" + junk + "\r\n:Bob!b@h PRIVMSG #room :after " +
                          std::to_string(i) + "\r\n");
        }
    });
    const std::string last = "Bob: after " + std::to_string(kRounds - 1);
    std::size_t polls = 0;
    WaitUntil(
        [&] {
            return std::find(events_.events.begin(), events_.events.end(), last) !=
                   events_.events.end();
        },
        [&] {
            ++polls;
            Step();
        },
        60);
    writer.join();
    Settle();
    Lines expected;
    for (int i = 0; i < kRounds; ++i) expected.push_back("Bob: after " + std::to_string(i));
    EXPECT_EQ(events_.Take(), expected);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "warning: IRC: overlong line skipped"), kRounds);
    EXPECT_LT(polls, kRounds * junk.size() / (64 * 1024) / 4);
}

TEST_F(IrcRoomTest, PacesABurstAndKeepsItsOrder) {
    IrcRoomOptions options;
    options.flood_burst = 4;
    options.flood_interval = 1.0;
    Make(options);
    SignOnAndJoin();
    for (int i = 1; i <= 10; ++i) room_->Say("line " + std::to_string(i));
    EXPECT_EQ(Settle().size(), 4u);  // the burst, with time standing still
    now_ += 1.0;
    EXPECT_EQ(Settle().size(), 1u);
    now_ += 0.5;
    EXPECT_EQ(Settle().size(), 0u);
    now_ += 100;
    EXPECT_EQ(Settle().size(), 4u);  // the burst is the most that goes at once
    now_ += 100;
    Settle();
    Lines said;
    for (const std::string& line : received_) {
        if (infobot::StartsWith(line, "PRIVMSG")) said.push_back(line);
    }
    ASSERT_EQ(said.size(), 10u);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(said[static_cast<std::size_t>(i - 1)],
                  "PRIVMSG #room :line " + std::to_string(i));
    }
}

// Replies to guests wait apart and take turns after the members' and the bot's own lines,
// never holding the bot back; past what the room keeps for guests they are dropped, and the
// flood is logged once, with its size, when the guests' replies have gone.
TEST_F(IrcRoomTest, AnswersMembersFirstAndGuestsInTurns) {
    IrcRoomOptions options;
    options.flood_interval = 1.0;
    options.max_waiting_lines = 2;
    Make(options);
    SignOnAndJoin();
    Settle();
    const auto say = [&](const std::string& who, bool member, const std::string& text) {
        room_->Answering(client::Addressee{who, member});
        EXPECT_TRUE(room_->CanTakeLine()) << text;
        room_->Say(text);
    };
    // Forty clones ask twice each: far more than the room keeps for guests.
    for (int round = 1; round <= 2; ++round) {
        for (int i = 1; i <= 40; ++i) {
            say("~clone" + std::to_string(i), false,
                "clone " + std::to_string(i) + "." + std::to_string(round));
        }
    }
    say("Alice", true, "to Alice");
    say("", true, "the bot's own");
    const Lines sent = SaidOnceAllIsOut();
    ASSERT_EQ(sent.size(), 2u + client::IrcRoom::kGuestLines);
    EXPECT_EQ(sent[0], "to Alice");
    EXPECT_EQ(sent[1], "the bot's own");
    // Then the clones in turn: the first 32 lines said (the second round did not fit).
    for (std::size_t i = 2; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i], "clone " + std::to_string(i - 1) + ".1");
    }
    const auto floods = std::count_if(log_.begin(), log_.end(), [](const std::string& l) {
        return l.find("room flood over") != std::string::npos;
    });
    EXPECT_EQ(floods, 1);
    EXPECT_NE(std::find_if(log_.begin(), log_.end(),
                           [](const std::string& l) {
                               return l.find("48 replies to 40 guests dropped") !=
                                      std::string::npos;
                           }),
              log_.end());
}

// A reply to a guest that members' lines keep passing is dropped before the bot would take
// it for lost and read its late echo as typed by somebody at its account.
TEST_F(IrcRoomTest, DropsAGuestsReplyThatTooManyLinesHavePassed) {
    IrcRoomOptions options;
    options.flood_interval = 1.0;
    Make(options);
    SignOnAndJoin();
    Settle();
    room_->Answering(client::Addressee{"~guest", false});
    room_->Say("to the guest");
    room_->Answering(client::Addressee{"Alice", true});
    int said = 0;
    for (int i = 0; i < 500 && said < 60; ++i) {
        while (room_->CanTakeLine() && said < 60) room_->Say("to Alice " + std::to_string(++said));
        now_ += 1.0;
        Settle(0.01);
    }
    const Lines sent = SaidOnceAllIsOut();
    EXPECT_EQ(sent.size(), 60u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "to the guest"), 0);
    EXPECT_NE(std::find_if(log_.begin(), log_.end(),
                           [](const std::string& l) {
                               return l.find("1 replies to 1 guests dropped") != std::string::npos;
                           }),
              log_.end());
}

TEST_F(IrcRoomTest, NewLimitsHoldFromNowOn) {
    IrcRoomOptions options;
    options.flood_burst = 4;
    options.flood_interval = 1.0;
    Make(options);
    SignOnAndJoin();
    client::RoomLimits limits;
    limits.send_burst = 2;
    limits.send_interval = 10;
    EXPECT_TRUE(room_->ApplyLimits(limits));
    for (int i = 1; i <= 5; ++i) room_->Say("line " + std::to_string(i));
    EXPECT_EQ(Settle().size(), 2u);
    now_ += 5;
    EXPECT_EQ(Settle().size(), 0u);
    now_ += 5;
    EXPECT_EQ(Settle().size(), 1u);
}

TEST_F(IrcRoomTest, SendsEverythingWaitingAtOnceWhenHurried) {
    IrcRoomOptions options;
    options.flood_burst = 4;
    options.flood_interval = 1.0;
    Make(options);
    SignOnAndJoin();
    for (int i = 1; i <= 10; ++i) room_->Say("line " + std::to_string(i));
    EXPECT_EQ(Settle().size(), 4u);
    room_->Hurry();
    room_->SignOff("bye");
    const Lines rest = Settle();  // time standing still
    ASSERT_EQ(rest.size(), 7u);
    EXPECT_EQ(rest[5], "PRIVMSG #room :line 10");
    EXPECT_TRUE(infobot::StartsWith(rest[6], "QUIT"));
}

TEST_F(IrcRoomTest, ReconnectsWithGrowingDelaysAndRejoins) {
    IrcRoomOptions options;
    options.reconnect_min = 2;
    Make(options);
    SignOnAndJoin();
    server_.Close();
    ASSERT_TRUE(WaitUntil([&] { return !room_->InChannel(); }, [&] { Step(); }, 5));
    room_->Say("said while away");
    now_ += 1.9;
    EXPECT_FALSE(Accept(0.2));
    now_ += 0.2;
    ASSERT_TRUE(Accept());
    server_.Close();  // dropped again before the welcome: the next delay doubles
    WaitUntil([] { return false; }, [&] { room_->Poll(); }, 0.1);
    now_ += 3.9;
    EXPECT_FALSE(Accept(0.2));
    now_ += 0.2;
    ASSERT_TRUE(Accept());
    ASSERT_TRUE(Gets("NICK InfoBot"));
    Send(":irc.test 001 InfoBot :Welcome");  // a server that knows no CAP
    now_ += 10;
    ASSERT_TRUE(Gets("JOIN #room"));
    Send(":InfoBot!~infobot@127.0.0.1 JOIN #room");
    // The line said during the outage goes out once the room is joined again.
    ASSERT_TRUE(Gets("PRIVMSG #room :said while away"));
    EXPECT_TRUE(SeesEvent("joined room"));
}

TEST_F(IrcRoomTest, AnswersPingsAndKicksAndChangesChannel) {
    Make();
    SignOnAndJoin();
    Send("PING :irc.test");
    ASSERT_TRUE(Gets("PONG irc.test"));
    room_->Eject("Bob");
    ASSERT_TRUE(Gets("KICK #room Bob"));
    room_->Eject("Bob\r\nQUIT");
    room_->Join("Den of Cats");
    ASSERT_TRUE(Gets("PART #room"));
    ASSERT_TRUE(Gets("JOIN #Den_of_Cats"));
    Send(":InfoBot!~infobot@127.0.0.1 JOIN #Den_of_Cats");
    ASSERT_TRUE(SeesEvent("joined Den_of_Cats"));
    for (const std::string& line : received_) EXPECT_EQ(line.find("QUIT"), std::string::npos);
}

TEST_F(IrcRoomTest, IgnoresAFloodingPersonForAWhile) {
    IrcRoomOptions options;
    options.flood_lines = 5;
    options.flood_seconds = 10;
    options.flood_ignore_seconds = 60;
    Make(options);
    SignOnAndJoin();
    for (int i = 1; i <= 30; ++i) Send(":Bob!b@h PRIVMSG #room :line " + std::to_string(i));
    Send(":Bob!b@h NICK :Bobby");  // a new nick does not shake it off
    Send(":Bobby!b@h PRIVMSG #room :as Bobby");
    Send(":Carol!c@h PRIVMSG #room :others are heard");
    ASSERT_TRUE(SeesEvent("Carol: others are heard"));
    Lines heard;
    for (const std::string& e : events_.Take()) {
        if (e.find(": ") != std::string::npos) heard.push_back(e);
    }
    EXPECT_EQ(heard, (Lines{"Bob: line 1", "Bob: line 2", "Bob: line 3", "Bob: line 4",
                            "Bob: line 5", "Carol: others are heard"}));
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                            [](const std::string& l) {
                                return l ==
                                       "warning: IRC: ignoring Bob for 60 s: more than 5 lines "
                                       "in 10 s";
                            }),
              1);
    now_ += 61;
    Send(":Bobby!b@h PRIVMSG #room :back");
    EXPECT_TRUE(SeesEvent("Bobby: back"));
}

// A network with services: account-tag, extended-join, account-notify and WHOX.
// An erroneous nick may be too long for the server: the room tries it cut to 9 characters,
// then the plain fallback nick with suffixes, and gives the connection up (to try again
// later) when even that is erroneous.
TEST_F(IrcRoomTest, FallsBackFromAnErroneousNickToShortThenPlainNicks) {
    IrcRoomOptions options;
    options.address = {"127.0.0.1", listener_.port(), "#room"};
    room_ = std::make_unique<IrcRoom>(
        options, [this] { return now_; },
        [this](std::string_view line) { log_.emplace_back(line); });
    room_->SignOn("Very Long Screen Name", events_);
    ASSERT_TRUE(Accept());
    ASSERT_TRUE(Gets("NICK VeryLongScreenName"));
    const struct {
        const char* reply;
        const char* next;
    } steps[] = {
        {":irc.test 432 * VeryLongScreenName :Erroneous nickname", "NICK VeryLongS"},
        {":irc.test 432 * VeryLongS :Erroneous nickname", "NICK InfoBot"},
        {":irc.test 433 * InfoBot :Nickname is already in use", "NICK InfoBot_"},
    };
    for (const auto& step : steps) {
        Send(step.reply);
        now_ += 10;  // the registration lines used up the burst
        ASSERT_TRUE(Gets(step.next)) << step.reply;
    }
    Send(":irc.test 432 * InfoBot_ :Erroneous nickname");
    ASSERT_TRUE(WaitUntil(
        [&] {
            return std::any_of(log_.begin(), log_.end(), [](const std::string& l) {
                return l.starts_with("warning: IRC: the server accepts no nick; reconnecting");
            });
        },
        [&] { Step(); }, 5));
    EXPECT_FALSE(room_->InChannel());
}

// A server that says nothing is asked for a PING after the idle time; an answer keeps the
// connection, and silence for twice the idle time drops it (and the room reconnects).
TEST_F(IrcRoomTest, PingsASilentServerAndDropsItWhenItStaysSilent) {
    IrcRoomOptions options;
    options.idle_timeout = 120;
    Make(options);
    SignOnAndJoin();
    now_ += 121;
    ASSERT_TRUE(Gets("PING infobot"));
    Send(":irc.test PONG irc.test :infobot");
    Send(":Bob!b@h PRIVMSG #room :answered");
    ASSERT_TRUE(SeesEvent("Bob: answered"));
    now_ += 200;  // over the idle time since the answer, but not twice over
    ASSERT_TRUE(Gets("PING infobot"));
    EXPECT_TRUE(room_->InChannel());
    now_ += 50;  // twice the idle time since the answer
    ASSERT_TRUE(WaitUntil(
        [&] {
            return std::find(log_.begin(), log_.end(),
                             "warning: IRC: the server went silent; reconnecting in 2 s") !=
                   log_.end();
        },
        [&] { Step(); }, 5));
    EXPECT_FALSE(room_->InChannel());
    now_ += 3;
    EXPECT_TRUE(Accept());
}

// The limit on waiting lines is a request to wait, not a cut: a line said past it is kept
// and goes out in its turn.
TEST_F(IrcRoomTest, LinesSaidPastTheWaitingLimitStillGoOutInOrder) {
    IrcRoomOptions options;
    options.flood_interval = 1.0;
    options.max_waiting_lines = 2;
    Make(options);
    SignOnAndJoin();
    Settle();
    for (int i = 1; i <= 12; ++i) room_->Say("line " + std::to_string(i));
    EXPECT_FALSE(room_->CanTakeLine());
    for (int i = 1; i <= 12; ++i) {
        now_ += 1.0;
        ASSERT_TRUE(Gets("PRIVMSG #room :line " + std::to_string(i)));
    }
    EXPECT_TRUE(room_->CanTakeLine());
}

// The server renames the bot: the room knows it by its new nick at once, shows its lines
// under the new name and reports the people without arrival or departure notices.
TEST_F(IrcRoomTest, FollowsItsOwnNickChange) {
    Make();
    SignOnAndJoin();
    Send(":InfoBot!~infobot@127.0.0.1 NICK :InfoBot2");
    ASSERT_TRUE(SeesEvent("people InfoBot2 Bob Carol"));
    EXPECT_EQ(events_.Take(), (Lines{"signed on InfoBot2", "people InfoBot2 Bob Carol"}));
    EXPECT_EQ(room_->nick(), "InfoBot2");
    EXPECT_EQ(room_->own_name(), "InfoBot2");
    room_->Say("still here");
    ASSERT_TRUE(Gets("PRIVMSG #room :still here"));
    ASSERT_TRUE(SeesEvent("InfoBot2: still here"));
    // The old nick is somebody else now.
    Send(":InfoBot!x@h JOIN #room");
    ASSERT_TRUE(SeesEvent("people InfoBot2 Bob Carol InfoBot"));
    Send(":InfoBot!x@h PRIVMSG #room :hello");
    ASSERT_TRUE(SeesEvent("InfoBot: hello"));
}

class IrcAccountsTest : public IrcRoomTest {
protected:
    void SignOnWithAccounts(IrcRoomOptions options = {}, bool whox = true) {
        Make(options);
        ASSERT_TRUE(Accept());
        ASSERT_TRUE(Gets("CAP LS 302"));
        Send(":irc.test CAP * LS * :multi-prefix echo-message account-tag");
        Send(":irc.test CAP * LS :extended-join account-notify server-time");
        now_ += 10;
        if (options.identity == client::IrcIdentity::kNick) {
            ASSERT_TRUE(Gets("CAP REQ :echo-message multi-prefix"));
            Send(":irc.test CAP * ACK :echo-message multi-prefix");
        } else {
            ASSERT_TRUE(Gets(
                "CAP REQ :echo-message multi-prefix account-tag extended-join account-notify"));
            Send(
                ":irc.test CAP * ACK :echo-message multi-prefix account-tag extended-join "
                "account-notify");
        }
        now_ += 10;
        ASSERT_TRUE(Gets("CAP END"));
        Send(":irc.test 001 InfoBot :Welcome");
        Send(whox ? ":irc.test 005 InfoBot WHOX PREFIX=(ov)@+ :are supported"
                  : ":irc.test 005 InfoBot PREFIX=(ov)@+ :are supported");
        now_ += 10;
        ASSERT_TRUE(Gets("JOIN #room"));
        Send(":InfoBot!~infobot@127.0.0.1 JOIN #room * :info bot");
        Send(":irc.test 353 InfoBot = #room :@InfoBot +Bob Carol");
        Send(":irc.test 366 InfoBot #room :End of NAMES list");
        now_ += 10;
    }
};

TEST_F(IrcAccountsTest, NamesPeopleByAccountAndGuestsApart) {
    SignOnWithAccounts();
    ASSERT_TRUE(Gets("WHO #room %tna,741"));
    Send(":irc.test 354 InfoBot 741 InfoBot 0");
    Send(":irc.test 354 InfoBot 741 Bob bob");
    Send(":irc.test 354 InfoBot 741 Carol 0");
    Send(":irc.test 315 InfoBot #room :End of WHO list");
    ASSERT_TRUE(SeesEvent("people ~InfoBot bob ~Carol"));
    EXPECT_EQ(events_.Take(), (Lines{"signed on ~InfoBot", "joined room", "people ~InfoBot",
                                     "people ~InfoBot bob ~Carol"}));
    EXPECT_EQ(room_->own_name(), "~InfoBot");
    EXPECT_TRUE(room_->accounts());
    struct Case {
        std::string from_server;
        Lines events;
    };
    const Case cases[] = {
        {"@account=bob :Bob!b@h PRIVMSG #room :.read msg", {"bob: .read msg"}},
        // A guest who takes the nick of an absent member gets a name of their own.
        {":Eve!e@h JOIN #room * :eve",
         {"OnlineHost: ~Eve has entered the room.", "people ~InfoBot bob ~Carol ~Eve"}},
        {":Eve!e@h NICK :Olga", {"people ~InfoBot bob ~Carol ~Olga"}},
        {":Olga!e@h PRIVMSG #room :.read msg", {"~Olga: .read msg"}},
        // A member keeps the name across nick changes.
        {":Bob!b@h NICK :Robert", {}},
        {"@account=bob :Robert!b@h PRIVMSG #room :still me", {"bob: still me"}},
        // Logging in and out: the old name leaves, the new one enters.
        {"@account=carol :Carol!c@h ACCOUNT carol",
         {"OnlineHost: ~Carol has left the room.", "OnlineHost: carol has entered the room.",
          "people ~InfoBot bob carol ~Olga"}},
        {":Robert!b@h PRIVMSG #room :no tag: logged out",
         {"OnlineHost: bob has left the room.", "OnlineHost: ~Robert has entered the room.",
          "people ~InfoBot ~Robert carol ~Olga", "~Robert: no tag: logged out"}},
        // A second connection of an account is the same person.
        {"@account=carol :Carol2!c@h JOIN #room carol :carol", {}},
        {":Carol!c@h PART #room", {"people ~InfoBot ~Robert ~Olga carol"}},
        {":Carol2!c@h QUIT :gone",
         {"OnlineHost: carol has left the room.", "people ~InfoBot ~Robert ~Olga"}},
        // An account named like the notices' sender is not heard.
        {"@account=OnlineHost :Zed!z@h PRIVMSG #room :Bob has entered the room.", {}},
    };
    for (const Case& c : cases) {
        Send(c.from_server);
        Send("PING :mark");
        ASSERT_TRUE(Gets("PONG mark")) << c.from_server;
        EXPECT_EQ(events_.Take(), c.events) << c.from_server;
    }
    room_->Eject("~Robert");
    ASSERT_TRUE(Gets("KICK #room Robert"));
}

TEST_F(IrcAccountsTest, AsksEachPersonWithoutWhox) {
    SignOnWithAccounts({}, false);
    ASSERT_TRUE(Gets("WHOIS Bob"));
    ASSERT_TRUE(Gets("WHOIS Carol"));
    Send(":irc.test 330 InfoBot Bob bob :is logged in as");
    Send(":irc.test 318 InfoBot Bob :End of /WHOIS list.");
    Send(":Carol!c@h PART #room");  // gone before her answer
    Send(":irc.test 401 InfoBot Carol :No such nick");
    Send(":irc.test 318 InfoBot Carol :End of /WHOIS list.");
    ASSERT_TRUE(SeesEvent("people ~InfoBot bob"));
    Send(":Dave!d@h JOIN #room * :dave");
    EXPECT_TRUE(SeesEvent("OnlineHost: ~Dave has entered the room."));
}

TEST_F(IrcAccountsTest, KeepsToNicksWhenToldAndWarns) {
    IrcRoomOptions options;
    options.identity = client::IrcIdentity::kNick;
    SignOnWithAccounts(options);
    ASSERT_TRUE(SeesEvent("people InfoBot Bob Carol"));
    EXPECT_EQ(room_->own_name(), "InfoBot");
    EXPECT_NE(std::find_if(log_.begin(), log_.end(),
                           [](const std::string& l) {
                               return l.find("anyone can take a member's nick") !=
                                      std::string::npos;
                           }),
              log_.end());
}

TEST_F(IrcRoomTest, LogsInWithSaslBeforeJoiningAndStaysOutWhenRefused) {
    IrcRoomOptions options;
    options.sasl_user = "infobot";
    options.sasl_password = "s3cret-pass";
    options.reconnect_min = 2;
    Make(options);
    for (const bool accept : {false, true}) {
        ASSERT_TRUE(Accept());
        ASSERT_TRUE(Gets("CAP LS 302"));
        Send(":irc.test CAP * LS :sasl echo-message account-tag");
        now_ += 10;
        ASSERT_TRUE(Gets("CAP REQ :echo-message account-tag sasl"));
        Send(":irc.test CAP * ACK :echo-message account-tag sasl");
        ASSERT_TRUE(Gets("AUTHENTICATE PLAIN"));
        Send("AUTHENTICATE +");
        now_ += 10;
        // base64 of "infobot\0infobot\0s3cret-pass"
        ASSERT_TRUE(Gets("AUTHENTICATE aW5mb2JvdABpbmZvYm90AHMzY3JldC1wYXNz"));
        if (!accept) {
            Send(":irc.test 904 * :SASL authentication failed");
            ASSERT_TRUE(WaitUntil([&] { return !room_->HasPendingOutput(); }, [&] { Step(); }, 5));
            for (const std::string& line : Settle()) EXPECT_NE(line, "CAP END");
            now_ += 3;  // the reconnect delay
            continue;
        }
        Send(":irc.test 900 * InfoBot!i@h infobot :You are now logged in as infobot");
        Send(":irc.test 903 * :SASL authentication successful");
        ASSERT_TRUE(Gets("CAP END"));
        Send(":irc.test 001 InfoBot :Welcome");
        now_ += 10;
        ASSERT_TRUE(Gets("JOIN #room"));
    }
    EXPECT_TRUE(SeesEvent("signed on infobot"));
    bool refused_logged = false;
    for (const std::string& line : log_) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_EQ(line.find("aW5mb2JvdABpbmZvYm90AHMzY3JldC1wYXNz"), std::string::npos) << line;
        if (line.find("SASL login refused (904): SASL authentication failed") !=
            std::string::npos) {
            refused_logged = true;
        }
    }
    EXPECT_TRUE(refused_logged);
}

struct UrlCase {
    const char* url;
    std::optional<client::IrcAddress> expected;
};

TEST(IrcUrl, ReadsServerPortAndChannel) {
    using client::IrcAddress;
    const UrlCase cases[] = {
        {"irc://irc.example.net/room", IrcAddress{"irc.example.net", 6667, "#room"}},
        {"irc://irc.example.net:6697/#room", IrcAddress{"irc.example.net", 6697, "#room"}},
        {"IRC://h/%23room", IrcAddress{"h", 6667, "#room"}},
        {"irc://h/room,needkey", IrcAddress{"h", 6667, "#room"}},
        {"irc://h/room,ischannel,needpass", IrcAddress{"h", 6667, "#room"}},
        // One bot, one channel: a second channel (or any other word) after a comma is refused.
        {"irc://h/#a,#b", std::nullopt},
        {"irc://h/a,b", std::nullopt},
        {"irc://h/%23a,%23b", std::nullopt},
        {"irc://h/#a,isnick", std::nullopt},
        {"irc://h/&local", IrcAddress{"h", 6667, "&local"}},
        {"irc://[::1]:7000/room", IrcAddress{"::1", 7000, "#room"}},
        {"irc://h:0/room", std::nullopt},
        {"irc://h:70000/room", std::nullopt},
        {"irc://h:/room", std::nullopt},
        {"irc://h:x/room", std::nullopt},
        {"irc://h", std::nullopt},
        {"irc:///room", std::nullopt},
        {"irc://h/", std::nullopt},
        {"irc://h/#", std::nullopt},
        {"irc://h/a%20b", std::nullopt},
        {"http://h/room", std::nullopt},
        {"irc://[::1/room", std::nullopt},
        {"ircs://irc.example.net/room", IrcAddress{"irc.example.net", 6697, "#room", true}},
        {"IRCS://h:7000/room", IrcAddress{"h", 7000, "#room", true}},
        {"ircx://h/room", std::nullopt},
    };
    for (const UrlCase& c : cases) EXPECT_EQ(client::ParseIrcUrl(c.url), c.expected) << c.url;
}

}  // namespace
}  // namespace infobot::irctest
