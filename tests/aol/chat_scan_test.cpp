#include <gtest/gtest.h>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

std::string HelpReply(Harness& h, const std::string& who) {
    return "[<a href=\"" + h.settings().Get("commands_page") + "\">" + who +
           " click here for list of commands</a>]";
}

// A few members take turns (a crowd of new names would make the people list the cost).
constexpr int kSpeakers = 10;

void AddSpeakers(Harness& h) {
    for (int i = 0; i < kSpeakers; ++i) {
        const std::string name = "M" + std::to_string(i);
        h.AddMember(name, name + ",");
    }
}

// Says ".whois W<i>" from one of the speakers; returns the answer the bot owes it.
std::string Ask(Harness& h, int i) {
    const std::string wanted = "W" + std::to_string(i);
    h.room().SayAs("M" + std::to_string(i % kSpeakers), ".whois " + wanted);
    return wanted + ", is not a member.";
}

// Far more lines than the client shows arrive while one handler blocks in a lookup: every
// one of them, commands and arrivals alike, is still handled, in room order.
TEST(ChatScan, NoLineIsLostWhileAHandlerBlocks) {
    Harness h;
    h.AddMember("Bob", "Bob,");
    AddSpeakers(h);
    constexpr int kLines = 3000;
    Lines expected;
    h.pages().while_fetching = [&](const std::string&) {
        for (int i = 0; i < kLines; ++i) {
            if (i % 20 == 0) {
                const std::string who = "P" + std::to_string(i);
                h.room().Enter(who);
                expected.push_back(who + " type \".handle \" and your handle(name)");
            } else {
                expected.push_back(Ask(h, i));
            }
        }
    };
    h.Say("Bob", ".weather 10001");
    Lines replies = h.Replies();
    ASSERT_FALSE(replies.empty());
    replies.erase(replies.begin());  // the weather answer
    EXPECT_EQ(replies, expected);
    EXPECT_GT(h.client().transcript().size(), 0u);
    EXPECT_LE(h.client().transcript().size(), client::SimClient::kScrollback);
    for (const std::string& line : h.log) EXPECT_EQ(line.find("lost"), std::string::npos);
}

TEST(ChatScan, FiveThousandCommandsBackToBackAreAllAnswered) {
    Harness h;
    AddSpeakers(h);
    Lines expected;
    for (int i = 0; i < 5000; ++i) expected.push_back(Ask(h, i));
    h.Settle();
    EXPECT_EQ(h.Replies(), expected);
    for (const std::string& line : h.log) EXPECT_EQ(line.find("lost"), std::string::npos);
}

// Lines said in the room the client leaves, but not yet read, still reach the bot.
TEST(ChatScan, UnreadLinesSurviveARoomChange) {
    Harness h;
    h.AddMember("Boss", "Boss,")[kOP] = "by zorv";
    h.pages().while_fetching = [&](const std::string&) {
        h.room().SayAs("Ann", ".help");
        h.room().SayAs("Boss", ".pr hideout");
        h.room().SayAs("Carl", ".help");
    };
    h.Say("Boss", ".weather 10001");
    EXPECT_EQ(h.room().CurrentRoom(), "hideout");
    Lines replies = h.Replies();
    ASSERT_FALSE(replies.empty());
    replies.erase(replies.begin());
    EXPECT_EQ(replies, (Lines{HelpReply(h, "Ann"), HelpReply(h, "Carl")}));
}

// Only past the client's (large) bound can lines go unread; the operator's log says how many,
// and the scan catches up from the oldest line still held: that one and every later one are
// handled, in order.
TEST(ChatScan, LinesLostPastTheClientsBoundAreLoggedAndTheScanCatchesUp) {
    Harness h;
    constexpr std::size_t kLines = client::SimClient::kMaxHeld + 7;
    for (std::size_t i = 0; i < kLines; ++i) {
        // The 7th line asks and is lost; the 8th, the first one held, asks and is answered.
        const bool asks = i == 6 || i == 7 || i == kLines - 1;
        h.room().SayAs(i == 7 ? "Bea" : i == 6 ? "Ann" : "Carl", asks ? ".help" : "hi");
    }
    h.Settle();
    EXPECT_EQ(h.client().dropped_unread(), 7u);
    EXPECT_EQ(h.log,
              Lines{"warning: chat scan: 7 lines of the room were lost before they could be read"});
    EXPECT_EQ(h.Replies(), (Lines{HelpReply(h, "Bea"), HelpReply(h, "Carl")}));
}

TEST(ChatScan, LinesThatArriveDuringAReplyWaitTheirTurn) {
    Harness h;
    // While the first reply is being typed, two more lines arrive. The pump inside the reply
    // runs the scan's timer, and that scan leaves them in the transcript; each is handled
    // after the one before it is done, so the replies keep the order of the questions.
    bool injected = false;
    const auto timer = h.desktop().SetTimer([&] {
        if (injected || h.client().transcript().empty()) return;
        injected = true;
        h.room().SayAs("Carol", ".help");
        h.room().SayAs("Dave", ".HELP ");
    });
    h.Say("Bob", ".help");
    h.desktop().KillTimer(timer);
    const std::string page = h.settings().Get("commands_page");
    const auto help = [&](const char* who) {
        return "[<a href=\"" + page + "\">" + who + " click here for list of commands</a>]";
    };
    EXPECT_EQ(h.Replies(), (Lines{help("Bob"), help("Carol"), help("Dave")}));
}

}  // namespace
}  // namespace infobot
