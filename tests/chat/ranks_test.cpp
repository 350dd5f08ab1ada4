/*
 * Drives the rank commands through a harness: granting and taking voice and operator rank, listing
 * the holders, and banning a sender who targets a protected name. A test fills the member table,
 * speaks chat lines as some sender, then compares the bot's answers and sometimes the cells left
 * behind. Replies() hands over what was said since the last read, so later expectations in a test
 * hold only the newer lines. The table and the ban list live as long as the harness, so the order
 * of lines matters within one test.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

// Boss is an operator, Vee voiced only, Bob has neither rank and Blank has empty rank cells.
void AddStaff(Harness& h) {
    // Rows are numbered from 0 in the order added, so Edit(2) is Bob in the tests that start with
    // this staff. Vee's screen name differs from the handle: the sender must be "VeeSN" while the
    // target is "Vee".
    h.AddMember("Boss", "Boss,")[kOP] = "by Owner";
    h.AddMember("Vee", "VeeSN,")[kVoiced] = "by Boss";
    h.AddMember("Bob", "Bob,");
    RowEdit blank = h.AddMember("Blank", "Blank,");
    blank[kVoiced] = "";
    blank[kOP] = "";
}

// The cases pin down the order of the checks. Bob gets "Access Denied" for ".voice" even with
// switch 3 off, so rank is tested before the switch. An empty OP cell fails for ".voice" but
// passes for the other three commands. A sender with no row is told to register by ".voice", while
// ".op" and ".deop" go on to look for the target.
TEST(Ranks, RepliesOfTheFourRankCommands) {
    struct Case {
        const char* name;
        const char* sender;
        const char* line;
        int untick;  // a command switch to untick first; 0 for none
        Lines replies;
    } const cases[] = {
        {"voice", "Boss", ".voice bob", 0, {"Bob, Voiced by Boss"}},
        {"voice unknown", "Boss", ".voice nobody", 0, {"nobody, is not a current member."}},
        {"voice non-member", "Guest", ".voice Bob", 0, {"Guest, register a handle first."}},
        {"voice without rank", "Bob", ".voice Bob", 0, {"Access Denied"}},
        {"voice empty OP cell", "Blank", ".voice Bob", 0, {"Access Denied"}},
        {"voice rank before switch", "Bob", ".voice Bob", 3, {"Access Denied"}},
        {"voice switched off",
         "Boss",
         ".voice Bob",
         3,
         {"Sorry but \".voice\" has been disabled."}},
        {"voice protected", "Boss", ".voice zorv", 0, {"zorv, is not a current member."}},
        {"devoice", "Boss", ".devoice vee", 0, {"Vee, deVoiced by Boss"}},
        {"devoice two blanks", "Boss", ".devoice  Vee", 0, {" Vee, is not a current member."}},
        {"devoice without rank", "Bob", ".devoice Vee", 0, {"Access Denied"}},
        {"devoice empty OP cell", "Blank", ".devoice Vee", 0, {"Vee, deVoiced by Blank"}},
        {"devoice protected after two blanks",
         "Boss",
         ".devoice  zorv",
         0,
         {" zorv, is not a current member."}},
        {"devoice switched off",
         "Boss",
         ".devoice Vee",
         3,
         {"Sorry but \".voice\" has been disabled."}},
        {"op", "Boss", ".op Bob", 0, {"Bob, OP'ed by Boss"}},
        {"op empty OP cell", "Blank", ".op Bob", 0, {"Bob, OP'ed by Blank"}},
        {"op non-member", "Guest", ".op bob", 0, {"bob, is not a current member."}},
        {"op voiced only", "VeeSN", ".op Bob", 0, {"Access Denied"}},
        {"op switched off", "Boss", ".op Bob", 4, {"Sorry but \".op\" has been disabled."}},
        {"op protected", "Boss", ".op Zorv", 0, {"Zorv, is not a current member."}},
        {"deop", "Boss", ".deop BOSS", 0, {"Boss, deOP'ed by Boss"}},
        {"deop switched off", "Boss", ".deop Bob", 4, {"Sorry but \".op\" has been disabled."}},
        {"deop empty OP cell", "Blank", ".deop Boss", 0, {"Boss, deOP'ed by Blank"}},
        {"deop non-member", "Guest", ".deop bob", 0, {"bob, is not a current member."}},
        {"deop more than a name", "Boss", ".deop zorv x", 0, {"zorv x, is not a current member."}},
    };
    for (const Case& c : cases) {
        Harness h;
        AddStaff(h);
        // Switch 3 governs both ".voice" and ".devoice", and switch 4 both ".op" and ".deop"; the
        // refusal names the granting command in either case.
        if (c.untick != 0) h.state().SetCheck(c.untick, false);
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Replies(), c.replies) << c.name;
        // No case here may ban. ".voice" and ".op" treat a protected name as an unknown member,
        // and the taking commands need the whole argument to match: " zorv" with a leading blank
        // or "zorv x" is merely not found.
        EXPECT_TRUE(h.state().List1.empty()) << c.name;
    }
}

TEST(Ranks, GrantingLocksAndNamesTheGranterTakingLeavesTheLock) {
    Harness h;
    AddStaff(h);
    h.AddMember("Carol", "Carol,")[kOP] = "by Owner";
    h.Say("Boss", ".voice bob");
    h.Say("Carol", ".voice Bob");  // already voiced: the granter's name is replaced
    EXPECT_EQ(h.Replies(), (Lines{"Bob, Voiced by Boss", "Bob, Voiced by Carol"}));
    // The RowEdit is fetched once and read again after later commands, so it has to show the
    // table's current cells, not those at the time of the call.
    const RowEdit bob = h.Edit(2);
    EXPECT_EQ(bob[kVoiced], "by Carol");
    EXPECT_EQ(bob[kLocked], "Yes");

    // The lock set by ".voice" is cleared first; otherwise the "Yes" below would not prove that
    // ".op" locks the row by itself.
    h.Edit(2)[kLocked] = "No";
    h.Say("Boss", ".op bob");
    EXPECT_EQ(bob[kOP], "by Boss");
    EXPECT_EQ(bob[kLocked], "Yes");

    h.Say("Boss", ".devoice Bob");
    h.Say("Boss", ".deop Bob");
    EXPECT_EQ(bob[kVoiced], "No");
    EXPECT_EQ(bob[kOP], "No");
    EXPECT_EQ(bob[kLocked], "Yes");
}

// The three senders are a stranger, a member without rank and an operator, which shows that
// neither membership nor rank is looked at before the ban.
TEST(Ranks, ProtectedNamesBanTheSenderEvenWithTheSwitchOff) {
    struct Case {
        const char* sender;
        const char* line;
    } const cases[] = {
        {"Guest One", ".devoice DravenHold"},
        {"Bob", ".deop ZORV"},
        {"Boss", ".deop zorv"},
    };
    for (const Case& c : cases) {
        Harness h;
        AddStaff(h);
        h.state().SetCheck(3, false);
        h.state().SetCheck(4, false);
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Replies(), Lines{std::string(c.sender) + ", has been banned"}) << c.line;
        EXPECT_EQ(h.state().List1.entries(), std::vector<std::string>{c.sender}) << c.line;
        // Without the ban each sender would draw an answer here: a stranger is told to register,
        // Bob is denied for lack of rank, and Boss hears that the command is disabled. Silence
        // therefore proves the ban took effect.
        h.Say(c.sender, ".voice Bob");
        EXPECT_TRUE(h.Replies().empty()) << c.line << ": the banned sender is ignored";
    }
}

TEST(Ranks, ProtectedNamesComeFromTheSettings) {
    Harness h;
    AddStaff(h);
    // The setting is a comma-separated list that replaces the built-in names, so "zorv" becomes an
    // ordinary unknown handle. A name may contain a blank and matches in any case.
    h.settings().Set("protected_names", "Admin Person, root");
    h.Say("Boss", ".deop zorv");
    // This must come after the "zorv" line, because it bans Boss and a banned sender gets no more
    // answers.
    h.Say("Boss", ".devoice admin person");
    EXPECT_EQ(h.Replies(), (Lines{"zorv, is not a current member.", "Boss, has been banned"}));
}

TEST(Ranks, EachOfTheSendersRowsIsTestedUntilTheTargetIsFound) {
    Harness h;
    h.AddMember("First", "Twin,")[kOP] = "by Owner";
    h.AddMember("Second", "TWIN,Other,");  // no rank
    // First has rank, but "nobody" is not found, so the walk goes on to Second, which is refused.
    // With ".op first" the target is found while First is handled, and Second is never reached.
    h.Say("Twin", ".op nobody");
    h.Say("Twin", ".op first");
    EXPECT_EQ(h.Replies(), (Lines{"Access Denied", "First, OP'ed by Twin"}));

    // With rank on both rows neither refuses, and the missing target is reported once, not once
    // per row.
    h.Edit(1)[kOP] = "by Owner";
    h.Say("Twin", ".deop nobody");
    EXPECT_EQ(h.Replies(), Lines{"nobody, is not a current member."});

    // ".voice" looks at the sender's first row only: a plain second row is never tested.
    h.Edit(1)[kOP] = "No";
    h.Say("Twin", ".voice nobody");
    EXPECT_EQ(h.Replies(), Lines{"nobody, is not a current member."});
    h.Edit(0)[kOP] = "No";
    h.Edit(1)[kOP] = "by Owner";
    h.Say("Twin", ".voice second");
    EXPECT_EQ(h.Replies(), Lines{"Access Denied"});
}

TEST(Ranks, OpListAndVList) {
    struct Case {
        const char* name;
        const char* sender;
        const char* line;
        Lines replies;
    } const cases[] = {
        {"operators in table order", "Boss", ".oplist", {"[1] Boss", "[2] Carol"}},
        {"capitals and blanks", "Boss", "  .OpList  ", {"[1] Boss", "[2] Carol"}},
        {"more text is no command", "Boss", ".oplist now", {}},
        {"without rank", "Bob", ".oplist", {"Access Denied"}},
        {"voiced only", "VeeSN", ".oplist", {"Access Denied"}},
        {"empty OP cell passes", "Blank", ".oplist", {"[1] Boss", "[2] Carol"}},
        {"non-member", "Guest", ".oplist", {}},
        {"voiced members", "VeeSN", ".vlist", {"[1] Vee", "[2] Carol"}},
        {"operator not voiced", "Boss", ".vlist", {"[1] Vee", "[2] Carol"}},
        {"vlist without rank", "Bob", ".vlist", {"Access Denied"}},
        {"vlist non-member", "Guest", ".vlist", {}},
    };
    // The number counts the lines listed, not the table rows: Carol is the fifth row but appears
    // as "[2]". Blank may ask for the operators yet is not among them, since an empty cell passes
    // the permission test without counting as a rank.
    for (const Case& c : cases) {
        Harness h;
        AddStaff(h);
        RowEdit carol = h.AddMember("Carol", "Carol,");
        carol[kOP] = "by Boss";
        carol[kVoiced] = "by Boss";
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Replies(), c.replies) << c.name;
    }
}

TEST(Ranks, ListsRunOnceForEachOfTheSendersRowsNumberingOn) {
    Harness h;
    h.AddMember("Ann", "Ann,")[kOP] = "by Owner";
    h.AddMember("Ann2", "ann,");
    h.AddMember("Nobody", "x,");
    h.Edit(1)[kOP] = "by Ann";
    h.Say("Ann", ".oplist");
    EXPECT_EQ(h.Replies(), (Lines{"[1] Ann", "[2] Ann2", "[3] Ann", "[4] Ann2"}));

    // A later row without rank is refused after the first listing.
    h.Edit(1)[kOP] = "No";
    h.Say("Ann", ".oplist");
    EXPECT_EQ(h.Replies(), (Lines{"[1] Ann", "Access Denied"}));

    // A permitted sender with nobody holding the rank hears nothing.
    h.Edit(1)[kSNs] = "Ann2,";
    // Ann2's row no longer belongs to Ann, so it cannot add the "Access Denied" seen above.
    h.Say("Ann", ".vlist");
    EXPECT_TRUE(h.Replies().empty());
}

TEST(Ranks, ListCounterStopsAtTheSixteenBitLimit) {
    // 182 operator rows that all belong to the sender: 182 listings of 182 lines each,
    // 33124 lines in all, with a small table so that each line stays cheap.
    Harness h;
    // 182 is the smallest count that works: 181 rows would give 181 * 181 = 32761 lines, short of
    // 32767.
    for (int i = 0; i < 182; ++i) h.AddMember("m" + std::to_string(i), "Me,")[kOP] = "by Owner";
    h.Say("Me", ".oplist");
    const Lines replies = h.Replies();
    ASSERT_EQ(replies.size(), 33124u);
    EXPECT_EQ(replies[0], "[1] m0");
    // 180 full listings make 180 * 182 = 32760 lines, so index 32766 is the seventh line of the
    // next listing, which is m6.
    EXPECT_EQ(replies[32766], "[32767] m6");
    // The add that would pass 32767 overflows and is skipped; the lines still go out.
    EXPECT_EQ(replies[32767], "[32767] m7");
    EXPECT_EQ(replies[33123], "[32767] m181");
}

}  // namespace
}  // namespace infobot
