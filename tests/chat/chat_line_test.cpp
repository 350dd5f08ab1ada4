#include "chat/chat_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

TEST(ChatLine, ParsesTheCommandWord) {
    struct Case {
        const char* line;
        const char* word;
    } const cases[] = {
        {".handle Bob", "handle"},
        {".HANDLE Bob", "HANDLE"},
        {".handle", ".handle"},  // no blank: the whole line, which names no command
        {". handle", ""},
        {"hello .handle x", ""},
        {"", ""},
        {".x bob", "x"},
        {"..x y", ".x"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCommandWord(c.line), c.word) << c.line;
}

TEST(ChatLine, WholeLineTestsCompareTheLowerCasedTrimmedLine) {
    const auto matches = [](std::string_view name, const char* sender, const char* line) {
        for (const Command& command : WholeLineTests()) {
            if (command.name == name) return MatchesWholeLine(command, ChatInput{sender, line, ""});
        }
        return false;
    };
    EXPECT_TRUE(matches("lock", "Bob", ".LoCk"));
    EXPECT_FALSE(matches("lock", "Bob", ".lock now"));
    EXPECT_TRUE(matches("room arrival", "OnlineHost", "Bob HAS ENTERED THE ROOM."));
    EXPECT_FALSE(matches("room arrival", "onlinehost", "Bob has entered the room."));
    EXPECT_FALSE(matches("room arrival", "Bob", "Bob has entered the room."));
    EXPECT_TRUE(matches("room departure", "OnlineHost", "Bob has left the room."));
    EXPECT_TRUE(matches("exit", "Bob", ".EXIT"));
}

TEST(ChatLine, BannedSendersByScreenNameOrByHandle) {
    BotState state;
    state.List1.Add("badguy");
    state.List1.Add("Evil Handle");
    state.List1.Add("villain");
    MemberRow row;
    row[kHandle] = "Villain";
    row[kSNs] = "NiceName,";
    state.lst.Append(row);
    row[kHandle] = "evil handle";
    row[kSNs] = "Other,";
    state.lst.Append(row);
    struct Case {
        const char* sender;
        bool banned;
    } const cases[] = {
        {"Bad Guy", true},  // blanks and case do not matter for the screen name
        {"BADGUY", true},
        {"nice name", true},   // the handle of the sender's row is banned
        {"Other", true},       // handles compare whole, blanks kept, case ignored
        {"EvilHandle", true},  // the entry's blanks go too when screen names are compared
        {"Good Guy", false},
        {"Name", false},  // only the tail of the entry "NiceName": not that member
    };
    for (const Case& c : cases) EXPECT_EQ(IsBannedSender(state, c.sender), c.banned) << c.sender;
}

// A name that is part of a member's screen name gets nothing of the member's: not her
// messages, rank, links or greeting.
TEST(ChatLine, APartOfAMembersNameIsSomebodyElse) {
    const struct Case {
        const char* sender;
        const char* line;
        Lines replies;
    } cases[] = {
        {"lga", ".read msg", {"lga, your not a member yet."}},
        {"lga", ".ban Bob", {}},
        {"lga", ".addsn Back Door", {}},
        {"lga", ".lock", {"lga, your not a member"}},
        {"OnlineHost",
         "lga has entered the room.",
         {"lga type \".handle \" and your handle(name)"}},
        {"Olga Z", ".read msg", {"Olga Z, your not a member yet."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sender) + ": " + c.line);
        Harness h;
        RowEdit olga = h.AddMember("Olga", "Olga,");
        olga[kOP] = "by zorv";
        olga[kMSG1] = "[Ann] for Olga only";
        const MemberRow before = olga;
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Replies(), c.replies);
        EXPECT_EQ(h.state().lst, MemberTable{before});
        EXPECT_TRUE(h.state().List1.empty());
    }
}

TEST(ChatLine, EveryLineRecountsEvenFromTheBanned) {
    Harness h;
    h.AddMember("Bob", "Bob,Bobby,");
    h.state().List1.Add("troll");
    h.Say("troll", "just chatting");
    EXPECT_EQ(h.state().lblSNs, "2");
    h.state().lst.Assign({});
    h.Say("Guest", "anyone here?");
    EXPECT_EQ(h.state().lblSNs, "0");
    EXPECT_TRUE(h.Replies().empty());
}

TEST(ChatLine, OddLinesAreIgnoredWithoutHarm) {
    Harness h;
    const std::string odd[] = {"",
                               "   ",
                               ".",
                               ". ",
                               std::string(100000, '.'),
                               "." + std::string(5000, 'x') + " y",
                               "\xff\xfe\x80 .handle",
                               std::string("\0.x", 3),
                               ".handle \xc3"};
    for (const std::string& line : odd) {
        h.bot().intake().ChatLine("Guest", line);
        h.bot().intake().ChatLine(line, line);
    }
    h.Settle();
    EXPECT_TRUE(h.log.empty());
}

// Lines come one at a time from the chat scan; a caller that hands one in while another is
// being handled gets it refused and logged, never run inside the first one's handler.
// The room is told whom the replies of each line answer, and whether they have a row: the
// sender, or the person a notice names; nobody in particular after the line.
TEST(ChatLine, TellsWhomTheRepliesOfALineAnswer) {
    Harness h;
    h.AddMember("Alice", "Alice,");
    std::vector<std::string> told;
    h.bot().intake().answering = [&](const std::string& who, bool member) {
        told.push_back(who + (member ? " member" : " guest"));
    };
    h.Say("Alice", "hello");
    h.Say("Zed", ".help");
    h.Enter("Newcomer");
    h.Leave("Alice");
    EXPECT_EQ(told,
              (std::vector<std::string>{"Alice member", " member", "Zed guest", " member",
                                        "Newcomer guest", " member", "Alice member", " member"}));
}

TEST(ChatLine, ALineHandedInDuringAnotherIsRefusedNotNested) {
    Harness h;
    h.AddMember("Bob", "Bob,");
    bool refused_inside = false;
    h.pages().while_fetching = [&](const std::string&) {
        h.bot().intake().ChatLine("Carol", ".help");
        refused_inside = h.Replies().empty();
    };
    h.Say("Bob", ".weather 10001");
    EXPECT_TRUE(refused_inside);
    for (const std::string& reply : h.Replies()) {
        EXPECT_EQ(reply.find("Carol"), std::string::npos) << reply;
    }
    const auto refusals = std::count_if(h.log.begin(), h.log.end(), [](const std::string& l) {
        return l == "error: chat line from Carol refused: it came while another was in hand";
    });
    EXPECT_EQ(refusals, 1) << ::testing::PrintToString(h.log);
}

// Whatever a handler or the step after it throws stays at the chat line: the operator's log
// says which line failed, the room hears nothing of it, and the next line is answered.
TEST(ChatLine, AnExceptionEndsOnlyItsOwnLineAndIsLoggedNotSaid) {
    Harness h;
    h.AddMember("Bob", "Bob,");
    h.pages().while_fetching = [](const std::string&) {
        throw std::runtime_error("the fetcher broke");
    };
    h.Say("Bob", ".weather 10001");
    EXPECT_EQ(h.log, Lines{"error: chat line from Bob failed: the fetcher broke"});
    EXPECT_TRUE(h.Replies().empty());
    h.pages().while_fetching = nullptr;
    h.log.clear();

    int refreshes = 0;
    h.bot().intake().after_line = [&] {
        if (++refreshes == 1) throw std::runtime_error("the window broke");
    };
    h.Say("Bob", ".handle Other");
    EXPECT_EQ(h.log, Lines{"error: after the chat line from Bob: the window broke"});
    h.Say("Bob", ".handle Other");
    EXPECT_EQ(h.Replies(), (Lines{"Bob, your handle is Bob", "Bob, your handle is Bob"}));
    EXPECT_EQ(refreshes, 2);
}

}  // namespace
}  // namespace infobot
