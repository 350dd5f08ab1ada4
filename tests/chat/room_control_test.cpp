/*
 * Checks the commands that act on the chat client itself: ignoring, unignoring and ejecting
 * people, moving to a private room, and ending the program. All but the move obey only the
 * client's own screen name; the move depends on the sender's OP cell. The tests compare
 * Transcript(), which holds the lines visible in the room whoever spoke them, with Replies(),
 * which holds only the bot's, and then look at the client's state for side effects.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

// A room with the bot, Bobby and Ann in it.
std::unique_ptr<Harness> Room() {
    auto h = std::make_unique<Harness>();
    h->Enter("Bobby");
    h->Enter("Ann");
    // Both reads throw away what the arrivals produced, so a test's first comparison starts with
    // its own lines.
    h->Transcript();
    h->Replies();
    return h;
}

bool InRoom(Harness& h, const std::string& name) {
    const auto& people = h.room().People();
    return std::find(people.begin(), people.end(), name) != people.end();
}

// A target is given as part of a name in any case: "BOB" finds Bobby and "an" finds Ann. The line
// "hidden" is missing from the transcript because Bobby was ignored when it was spoken, while
// "heard" comes after the unignore.
TEST(RoomControl, OwnAccountIgnoresUnignoresAndEjects) {
    auto h = Room();
    h->Say("InfoBot", ".x BOB");
    h->Say("Bobby", "hidden");
    EXPECT_TRUE(h->client().IsIgnored("Bobby"));
    h->Say("InfoBot", ".unx bob");
    h->Say("Bobby", "heard");
    h->Say("InfoBot", ".eject an");
    EXPECT_EQ(h->Transcript(),
              (Lines{"InfoBot: .x BOB", "InfoBot: bobby, has been ignored.", "InfoBot: .unx bob",
                     "InfoBot: bobby, has been Unignored.", "Bobby: heard", "InfoBot: .eject an",
                     "OnlineHost: Ann has left the room."}));
    EXPECT_FALSE(InRoom(*h, "Ann"));
    // The commands must close each handle they open on the desktop; a count above zero here means
    // a leak.
    EXPECT_EQ(h->desktop().OpenHandleCount(), 0u);
}

TEST(RoomControl, OwnAccountCommandsFromAnybodyElseDoNothing) {
    // The sender must equal the client's screen name exactly, case and blanks included.
    for (const std::string sender : {"Bobby", "infobot", "Info Bot", "INFOBOT"}) {
        for (const std::string line : {".x bob", ".unx bob", ".eject bob", ".exit"}) {
            SCOPED_TRACE(sender + " says " + line);
            // A fresh room for each pair keeps one wrongly obeyed command from affecting the next
            // check.
            auto h = Room();
            h->Say(sender, line);
            EXPECT_EQ(h->Transcript(), Lines{sender + ": " + line});
            EXPECT_FALSE(h->client().IsIgnored("Bobby"));
            EXPECT_TRUE(InRoom(*h, "Bobby"));
            EXPECT_FALSE(h->ended);
        }
    }
}

TEST(RoomControl, TheBotNeverActsOnItself) {
    auto h = Room();
    // "info" fits the bot's own name and nobody else in the room, so there must be no answer and
    // no effect.
    h->Say("InfoBot", ".x info");
    h->Say("InfoBot", ".eject info");
    EXPECT_EQ(h->Transcript(), (Lines{"InfoBot: .x info", "InfoBot: .eject info"}));
    EXPECT_TRUE(InRoom(*h, "InfoBot"));
    EXPECT_FALSE(h->client().IsIgnored("InfoBot"));
    // Now two names contain "info". The bot has to be passed over rather than end the search, so
    // that InfoFan is the one ejected.
    h->Enter("InfoFan");
    h->Say("InfoBot", ".eject info");
    EXPECT_FALSE(InRoom(*h, "InfoFan"));
    EXPECT_TRUE(InRoom(*h, "InfoBot"));
}

TEST(RoomControl, WithoutAWelcomeWindowNobodyIsTheBot) {
    auto h = Room();
    // The client's own screen name is no longer known once this window is gone, so no sender can
    // be recognised as the owner.
    h->desktop().DestroyWindow(h->client().welcome_window());
    // An empty own name must not match an empty sender either.
    for (const std::string sender : {"InfoBot", ""}) {
        for (const std::string line : {".x bob", ".eject bob", ".exit"}) {
            SCOPED_TRACE(sender + " says " + line);
            h->Say(sender, line);
            EXPECT_EQ(h->Transcript(), Lines{sender + ": " + line});
        }
    }
    EXPECT_FALSE(h->client().IsIgnored("Bobby"));
    EXPECT_TRUE(InRoom(*h, "Bobby"));
    EXPECT_FALSE(h->ended);
}

// A refusal ends the walk over the sender's rows: with the plain row first, the operator row
// behind it is never reached and the client stays in the lobby. A sender without rows gets no
// answer.
TEST(RoomControl, PrivateRoomForOperatorsOnly) {
    struct Case {
        const char* name;
        std::vector<std::string> op_cells;  // one member row per cell, all Bobby's
        std::string room;                   // where the client is afterwards
        Lines replies;
    } const cases[] = {
        {"operator", {"by zorv"}, "hideout", {}},
        {"member without rank", {"No"}, "Lobby", {"Access Denied"}},
        {"not a member", {}, "Lobby", {}},
        // The test is the cell's length, not its value.
        {"a two-character cell other than No", {"no"}, "Lobby", {"Access Denied"}},
        {"an empty cell", {""}, "hideout", {}},
        // Row by row: the operator row moves the client, the next row is then refused.
        {"operator row, then a plain row", {"by zorv", "No"}, "hideout", {"Access Denied"}},
        {"plain row first", {"No", "by zorv"}, "Lobby", {"Access Denied"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = Room();
        int n = 0;
        for (const std::string& op : c.op_cells) {
            // Each cell becomes its own row, bob1, bob2 and so on, in the order given, because the
            // outcome depends on which row comes first.
            h->AddMember("bob" + std::to_string(++n), "Bobby,")[kOP] = op;
        }
        h->Say("Bobby", ".pr hideout");
        EXPECT_EQ(h->Replies(), c.replies);
        EXPECT_EQ(h->room().CurrentRoom(), c.room);
        // The window title is checked as well, so the harness's room and the window the bot looks
        // up must agree.
        EXPECT_EQ(h->aol().WindowTitle(h->aol().FindChatRoom()), c.room);
    }
}

TEST(RoomControl, RepliesFollowTheClientIntoThePrivateRoom) {
    auto h = Room();
    h->AddMember("boss", "Bobby,")[kOP] = "by zorv";
    // Ann has no rank, so her request must draw a refusal. That gives the bot something to say
    // after the move and shows which room it answers in.
    h->AddMember("ann", "Ann,");
    h->Say("Bobby", ".PR hideout");
    EXPECT_EQ(h->room().CurrentRoom(), "hideout");
    // The next lines come from the new room, and the answer goes there.
    h->Say("Ann", ".pr lobby");
    EXPECT_EQ(h->room().CurrentRoom(), "hideout");
    EXPECT_EQ(h->Transcript(),
              (Lines{"Bobby: .PR hideout", "Ann: .pr lobby", "InfoBot: Access Denied"}));
}

TEST(RoomControl, ExitFromTheOwnAccountEndsAtOnceWithoutSaving) {
    struct Case {
        std::string sender;
        std::string line;
        bool ends;
    } const cases[] = {
        {"InfoBot", ".exit", true},
        {"InfoBot", "  .EXIT  ", true},
        {"InfoBot", ".exit now", false},
        {"Bobby", ".exit", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender + " says " + c.line);
        auto h = Room();
        const auto records = h->data_dir() / "Records.txt";
        // The file may already exist before the command, so the test compares its existence before
        // and after instead of expecting it to be absent.
        const bool had_records = std::filesystem::exists(records);
        // The new row gives the table content that has not been saved when the exit comes.
        h->AddMember("bob", "Bobby,");
        h->Say(c.sender, c.line);
        EXPECT_EQ(h->ended, c.ends);
        EXPECT_EQ(h->Transcript(), Lines{c.sender + ": " + c.line});
        EXPECT_EQ(std::filesystem::exists(records), had_records);
    }
}

}  // namespace
}  // namespace infobot
