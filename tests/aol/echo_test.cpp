// The bot never acts on the echo of a line it typed itself, while lines a person types from
// the bot's own account are still handled.

#include <gtest/gtest.h>

#include "desktop/client_layout.h"
#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

// A room with the bot, Bobby and an operator row for the bot's own account, counting the
// lines that reach the chat-line handler.
struct EchoTest : ::testing::Test {
    Harness h;
    int handled = 0;

    void SetUp() override {
        h.Enter("Bobby");
        h.AddMember("Self", "InfoBot,")[kOP] = "by zorv";
        h.Replies();
        h.Transcript();
        h.bot().intake().after_line = [this] { ++handled; };
    }
    bool InRoom(const std::string& name) {
        const auto& people = h.room().People();
        return std::find(people.begin(), people.end(), name) != people.end();
    }
    // The bot types text as one of its replies.
    void BotSays(const std::string& text) {
        h.aol().ChatSend(text);
        h.Settle();
    }
};

TEST_F(EchoTest, WhatTheBotTypesIsNeverACommand) {
    for (const std::string text :
         {".exit", " .EXIT ", ".x bob", ".eject bob", ".pr hideout", ".handle x", ".help"}) {
        SCOPED_TRACE(text);
        BotSays(text);
        EXPECT_EQ(h.Transcript(), Lines{"InfoBot: " + text});
        EXPECT_FALSE(h.ended);
        EXPECT_FALSE(h.client().IsIgnored("Bobby"));
        EXPECT_TRUE(InRoom("Bobby"));
        EXPECT_EQ(h.room().CurrentRoom(), "Lobby");
        EXPECT_EQ(h.state().lst.size(), 1u);
        EXPECT_EQ(handled, 0);
        EXPECT_EQ(h.aol().typed().size(), 0u);
    }
    // The operator's lines from the same account still count.
    h.Say("InfoBot", ".x bob");
    EXPECT_TRUE(h.client().IsIgnored("Bobby"));
    h.Say("InfoBot", ".exit");
    EXPECT_TRUE(h.ended);
}

// An answer that quotes the question does not turn into the command it quotes.
TEST_F(EchoTest, WhoisOfACommandOnlyAnswers) {
    h.Say("InfoBot", ".whois .handle x");
    EXPECT_EQ(h.Transcript(),
              (Lines{"InfoBot: .whois .handle x", "InfoBot: .handle x, is not a member."}));
    ASSERT_EQ(h.state().lst.size(), 1u);
    EXPECT_EQ(h.state().lst[0][kSNs], "InfoBot,");
    EXPECT_EQ(handled, 1);
}

TEST_F(EchoTest, AStoredMessageEndingInExitIsReadBackOnly) {
    h.AddMember("Ann", "Ann,");
    const std::string body(1900, 'x');
    h.Say("Ann", ".msg Self, " + body + " .exit");
    h.Say("InfoBot", ".read msg");
    const Lines replies = h.Replies();
    ASSERT_GE(replies.size(), 3u);  // the long message went out in two lines
    EXPECT_FALSE(h.ended);
    EXPECT_EQ(h.aol().typed().size(), 0u);
}

// Long replies go out in pieces; each piece comes back as a line of its own.
TEST_F(EchoTest, EveryPieceOfALongReplyIsAnEcho) {
    BotSays(".exit " + std::string(2100, 'x'));
    EXPECT_EQ(h.Replies().size(), 2u);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(h.aol().typed().size(), 0u);
}

// The operator types what the bot has just typed, before or after the bot's line shows:
// one of the two is the bot's, the other is acted on once.
TEST_F(EchoTest, TheSameTextFromTheOperatorCountsOnce) {
    for (const bool operator_first : {false, true}) {
        SCOPED_TRACE(operator_first ? "operator first" : "bot first");
        // While a lookup blocks, nothing is read: both lines wait in the room.
        h.pages().while_fetching = [&](const std::string&) {
            if (operator_first) h.room().SayAs("InfoBot", ".x bob");
            h.aol().ChatSend(".x bob");
            if (!operator_first) h.room().SayAs("InfoBot", ".x bob");
        };
        h.Say("InfoBot", ".weather 10001");
        h.pages().while_fetching = nullptr;
        EXPECT_TRUE(h.client().IsIgnored("Bobby"));  // pressed once: a second press unignores
        Lines replies = h.Replies();
        ASSERT_FALSE(replies.empty());
        EXPECT_EQ(replies.back(), "bobby, has been ignored.");
        EXPECT_EQ(h.aol().typed().size(), 0u);
        h.Say("InfoBot", ".unx bob");
        h.Replies();
    }
}

// A line the bot typed that never shows (here the client hides the bot's own lines) keeps
// back at most one operator line of the same text, and only until later replies pass it.
TEST_F(EchoTest, ALineThatNeverComesBackIsForgotten) {
    const auto toggle_own_ignore = [&] {
        const desktop::Hwnd list = h.client().people_list();
        h.desktop().SendMessage(list, desktop::LB_SETCURSEL, 0, 0);  // the bot, first in
        h.aol().ClickIcon(h.aol().IgnoreButton());
    };
    toggle_own_ignore();
    BotSays(".x bob");
    BotSays(".x bob");
    toggle_own_ignore();
    EXPECT_EQ(h.Transcript(), Lines{});
    EXPECT_EQ(h.aol().typed().size(), 2u);

    h.Say("InfoBot", ".x bob");  // taken for the first lost line
    EXPECT_FALSE(h.client().IsIgnored("Bobby"));
    for (int i = 0; i < TypedLines::kMaxPassed; ++i) BotSays("reply " + std::to_string(i));
    EXPECT_EQ(h.aol().typed().size(), 0u);
    h.Say("InfoBot", ".x bob");
    EXPECT_TRUE(h.client().IsIgnored("Bobby"));
}

}  // namespace
}  // namespace infobot
