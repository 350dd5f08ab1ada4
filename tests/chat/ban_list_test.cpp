/*
 * Sends chat lines to the bot through Harness and checks the replies together with the ban list,
 * List1. The cases fix the order of the tests behind a command: protected names come first, then
 * the sender's member rows are found, and for each row the rank is tested before the command's
 * switch. Say hands over a line from a named sender, and Replies returns what has been answered
 * since it was last called, so each check sees only new lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;
using Entries = std::vector<std::string>;

// Boss is an operator, Vee voiced only, Bob has neither rank and Blank an empty OP cell.
void AddStaff(Harness& h) {
    h.AddMember("Boss", "Boss,")[kOP] = "by Owner";
    h.AddMember("Vee", "VeeSN,")[kVoiced] = "by Boss";
    h.AddMember("Bob", "Bob,");
    // An empty OP cell is not the same as "No": the commands below let Blank through as they do an
    // operator.
    h.AddMember("Blank", "Blank,")[kOP] = "";
}

TEST(BanList, BanStoresTheArgumentLowerCasedWithoutBlanks) {
    Harness h;
    AddStaff(h);
    h.Say("VeeSN", ".ban Bad Guy");
    // Both arguments come down to "badguy", so the list keeps one entry, while each reply quotes
    // the argument as it was typed.
    h.Say("Boss", ".ban BADGUY");
    EXPECT_EQ(h.Replies(),
              (Lines{"[Bad Guy] is now being blocked.", "[BADGUY] is now being blocked."}));
    EXPECT_EQ(h.state().List1.entries(), Entries{"badguy"});
    // A banned sender gets no answer at all. Silence proves the ban here, because an unbanned
    // stranger sending .voice is told to register a handle.
    for (const char* sender : {"Bad Guy", "BADGUY", "bad guy"}) {
        h.Say(sender, ".voice Bob");
        EXPECT_TRUE(h.Replies().empty()) << sender;
    }
}

TEST(BanList, WhoMayBanUnbanAndList) {
    struct Case {
        const char* name;
        const char* sender;
        const char* line;
        // Switch 7 governs both .ban and .unban, and 19 governs .banlist. With 7 off, Bob still
        // reads "Access Denied", which shows that rank is tested first.
        int untick;  // a command switch to untick first; 0 for none
        Lines replies;
    } const cases[] = {
        {"ban without rank", "Bob", ".ban x", 0, {"Access Denied"}},
        {"ban rank before switch", "Bob", ".ban x", 7, {"Access Denied"}},
        {"ban empty OP cell", "Blank", ".ban x", 0, {"[x] is now being blocked."}},
        {"ban switched off", "Boss", ".ban x", 7, {"Sorry but \".ban\" has been disabled."}},
        {"ban non-member", "Guest", ".ban x", 0, {}},
        // The protected-name test is of the whole argument, leading blank included.
        {"ban protected after two blanks",
         "Boss",
         ".ban  zorv",
         0,
         {"[ zorv] is now being blocked."}},
        {"unban without rank", "Bob", ".unban x", 0, {"Access Denied"}},
        {"unban switched off", "VeeSN", ".unban x", 7, {"Sorry but \".unban\" has been disabled."}},
        {"unban non-member", "Guest", ".unban x", 0, {}},
        {"unban protected after two blanks",
         "VeeSN",
         ".unban  Zorv",
         0,
         {"[ Zorv] is no longer being blocked."}},
        {"banlist without rank", "Bob", ".banlist", 0, {"Access Denied"}},
        {"banlist switched off",
         "Boss",
         ".banlist",
         19,
         {"Sorry but \".banlist\" has been disabled."}},
        {"banlist non-member", "Guest", ".banlist", 0, {}},
        {"banlist empty", "VeeSN", " .BanList ", 0, {"VeeSN, no one is banned."}},
        {"banlist with more text", "VeeSN", ".banlist all", 0, {}},
    };
    for (const Case& c : cases) {
        // A new Harness for each case keeps bans and unticked switches from leaking into the next
        // one.
        Harness h;
        AddStaff(h);
        if (c.untick != 0) h.state().SetCheck(c.untick, false);
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Replies(), c.replies) << c.name;
    }
}

TEST(BanList, ProtectedNamesBanTheSenderInTheFormOfTheCommand) {
    struct Case {
        const char* line;
        const char* entry;
    } const cases[] = {
        {".ban DRAVENHOLD", "Guest One"},
        {".ban zorv", "Guest One"},
        {".unban Zorv", "guestone"},
    };
    for (const Case& c : cases) {
        Harness h;
        AddStaff(h);
        // Guest One has no member row and the switch is off, yet the ban still happens, so this
        // rule runs ahead of both tests. .ban stores the sender as reported, "Guest One", and
        // .unban stores "guestone".
        h.state().SetCheck(7, false);
        h.Say("Guest One", c.line);
        EXPECT_EQ(h.Replies(), Lines{"Guest One, has been banned"}) << c.line;
        EXPECT_EQ(h.state().List1.entries(), Entries{c.entry}) << c.line;
    }
}

TEST(BanList, UnbanRemovesWholeEntriesWithoutRegardToCase) {
    Harness h;
    AddStaff(h);
    h.Say("Boss", ".ban Bad Guy");
    h.Say("Sam", ".ban zorv");  // the protected-name rule keeps the name as reported
    h.Say("Boss", ".ban sam");
    // "Sam" and "sam" both stay, since only entries equal to the letter count as duplicates.
    EXPECT_EQ(h.state().List1.entries(), (Entries{"badguy", "Sam", "sam"}));
    // Throws away the replies to the three bans, so that the check below sees only those to
    // .unban.
    h.Replies();

    // .unban lower-cases but does not strip blanks: "bad guy" is compared with "badguy" and does
    // not match. The reply is the same whether or not an entry was removed.
    h.Say("Boss", ".unban Bad Guy");  // the blank stays in the argument: nothing goes
    EXPECT_EQ(h.state().List1.size(), 3u);
    h.Say("Boss", ".unban SAM");
    EXPECT_EQ(h.state().List1.entries(), Entries{"badguy"});
    h.Say("Boss", ".unban badguy");
    EXPECT_TRUE(h.state().List1.empty());
    EXPECT_EQ(h.Replies(),
              (Lines{"[Bad Guy] is no longer being blocked.", "[SAM] is no longer being blocked.",
                     "[badguy] is no longer being blocked."}));
    // Any reply shows that the ban is gone, as a banned sender would get none.
    h.Say("Sam", ".voice Bob");
    EXPECT_EQ(h.Replies(), Lines{"Sam, register a handle first."});
}

TEST(BanList, BanListNumbersTheEntriesInListOrder) {
    Harness h;
    AddStaff(h);
    for (const char* name : {"zed", "Amy", "mo"}) h.state().List1.Add(name);
    h.Say("VeeSN", ".banlist");
    EXPECT_EQ(h.Replies(), (Lines{"[1] Amy", "[2] mo", "[3] zed"}));
}

// Both rows list Ann as a sender, the second as "ANN,", and the command runs once for each. The
// replies double but the list does not, because the second ban adds no twin.
TEST(BanList, SenderWithTwoRowsRunsTheStepsTwice) {
    Harness h;
    h.AddMember("Ann", "Ann,")[kOP] = "by Owner";
    h.AddMember("Ann2", "ANN,")[kVoiced] = "by Ann";
    h.Say("Ann", ".ban Troll");
    EXPECT_EQ(h.Replies(),
              (Lines{"[Troll] is now being blocked.", "[Troll] is now being blocked."}));
    EXPECT_EQ(h.state().List1.entries(), Entries{"troll"});

    h.Say("Ann", ".banlist");
    EXPECT_EQ(h.Replies(), (Lines{"[1] troll", "[1] troll"}));
    h.Say("Ann", ".unban troll");
    EXPECT_EQ(h.Replies(), (Lines{"[troll] is no longer being blocked.",
                                  "[troll] is no longer being blocked."}));

    // A second row without rank is refused after the first has acted.
    h.Edit(1)[kVoiced] = "No";
    // Each row is judged by its own cells, so one command can be both carried out and refused.
    h.Say("Ann", ".ban Troll");
    EXPECT_EQ(h.Replies(), (Lines{"[Troll] is now being blocked.", "Access Denied"}));
    EXPECT_EQ(h.state().List1.entries(), Entries{"troll"});
}

TEST(BanList, ClearBanNeedsAnOperatorAndTheSwitch) {
    Harness h;
    AddStaff(h);
    h.state().List1.Add("troll");
    // Being voiced is enough for .ban but not for .clearban. Vee is refused for rank although the
    // switch is off too, and Guest, who has no row, gets no reply.
    h.Say("VeeSN", ".clearban");
    h.Say("Boss", ".clearban");  // unticked at start
    h.Say("Guest", ".clearban");
    EXPECT_EQ(h.Replies(), (Lines{"Access Denied", "Sorry but \".clearban\" has been disabled."}));
    EXPECT_EQ(h.state().List1.size(), 1u);

    h.state().SetCheck(17, true);
    h.Say("Blank", ".CLEARBAN");
    EXPECT_EQ(h.Replies(), Lines{"Banned list has been cleared."});
    EXPECT_TRUE(h.state().List1.empty());
}

}  // namespace
}  // namespace infobot
