/*
 * Checks the chat commands that add, remove and list a member's screen names and AIM names, along
 * with the switches that disable them. A test fills a harness with members, says a command as some
 * sender, then compares the joined replies from Said() and the lists stored in the rows. The
 * sender's name decides which rows a command works on, so changing a screen name also changes who
 * can give commands for that row. Lists are text in which each entry ends in a comma, and names
 * are matched as whole entries.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;

// Bob (two screen names, one AIM name), Carl (one screen name, no AIM name), and Twin and
// Twin2, whose SN lists both hold the screen name Twice.
void AddRegulars(Harness& h) {
    // The tests address rows by number in this order: Bob 0, Carl 1, Twin 2 and Twin2 3. Rows
    // added later follow from 4.
    h.AddMember("Bob", "BobSmith,Bobby,")[kAIMs] = "BobAim,";
    h.AddMember("Carl", "Carl,");
    h.AddMember("Twin", "Twice,");
    h.AddMember("Twin2", "Twice,");
}

TEST(ScreenNames, RefusedCharactersComeFirstForEverybody) {
    // The comma has to be among them, since it ends an entry in the stored lists; a name
    // containing one would read back as two names.
    const std::string refused = "<>/`~@#%^&*()_+=-[]{}\\|?.,'\";:";
    ASSERT_EQ(refused.size(), 30u);
    Harness h;
    AddRegulars(h);
    h.state().SetCheck(11, false);  // validation answers even with the switch off
    for (const char ch : refused) {
        SCOPED_TRACE(std::string(1, ch));
        // The character stands between two letters, so trimming the ends of the name could not
        // hide it.
        const std::string name = std::string("a") + ch + "b";
        h.Say("Guest", ".addsn " + name);
        h.Say("Carl", ".addaim " + name);
        // Guest is no member and still gets an answer, so the characters are checked before
        // membership as well as before the switch.
        EXPECT_EQ(h.Said(), "Guest, Invalid SN\nCarl, Invalid AIM");
    }
    EXPECT_EQ(h.state().lst[1][kSNs], "Carl,");
    EXPECT_EQ(h.state().lst[1][kAIMs], "");
}

// Characters are checked before length, and characters, length and duplicates all before
// membership: Guest is told "Carl, is Carl's SN." but gets no reply for a name that is free. The
// limits, 16 for a screen name and 24 for an AIM name, count the name as typed. "abcdefg hijklmno"
// is 16 with its blank and is stored as 15 characters; one letter more makes 17 and is refused,
// though it would be 16 without the blank.
TEST(ScreenNames, Adding) {
    // Exactly the AIM limit; one more "a" goes over it.
    const std::string a24(24, 'a');
    struct Case {
        const char* name;
        const char* sender;
        std::string line;
        std::string carl_sns;   // afterwards
        std::string carl_aims;  // afterwards
        std::string said;
    } const cases[] = {
        {"two words become one key", "Carl", ".addsn Carl Two", "Carl,CarlTwo,", "",
         "Carl Two, added to handle [Carl]"},
        {"exclamation mark and dollar sign", "Carl", ".addaim C!$h", "Carl,", "C!$h,",
         "C!$h, added to handle [Carl]"},
        {"16 characters, blanks counted", "Carl", ".addsn abcdefg hijklmno",
         "Carl,abcdefghijklmno,", "", "abcdefg hijklmno, added to handle [Carl]"},
        {"17 characters", "Carl", ".addsn abcdefg hijklmnop", "Carl,", "",
         "Carl, Please try to keep you handle 16 characters or less."},
        {"24 characters", "Carl", ".addaim " + a24, "Carl,", a24 + ",",
         a24 + ", added to handle [Carl]"},
        {"25 characters", "Carl", ".addaim " + a24 + "a", "Carl,", "",
         "Carl, Please try to keep you handle 24 characters or less."},
        {"someone's screen name, any case", "Carl", ".addsn bobby", "Carl,", "",
         "bobby, is Bob's SN."},
        {"someone's screen name as an AIM", "Carl", ".addaim Bob Smith", "Carl,", "",
         "Bob Smith, is Bob's SN."},
        {"someone's AIM as a screen name", "Carl", ".addsn bobaim", "Carl,", "",
         "bobaim, is Bob's AIM."},
        {"the sender's own screen name", "Carl", ".addsn carl", "Carl,", "", "carl, is Carl's SN."},
        {"a part of an entry is no duplicate", "Carl", ".addsn Smith", "Carl,Smith,", "",
         "Smith, added to handle [Carl]"},
        {"non-member", "Guest", ".addsn NewName", "Carl,", "", ""},
        {"refused character before length", "Guest", ".addsn " + a24 + "?", "Carl,", "",
         "Guest, Invalid SN"},
        {"stray bytes count one each", "Carl", ".addsn " + std::string(16, '\xe9'),
         "Carl," + std::string(16, '\xe9') + ",", "",
         std::string(16, '\xe9') + ", added to handle [Carl]"},
        {"non-member, too long", "Guest", ".addaim " + a24 + "a", "Carl,", "",
         "Guest, Please try to keep you handle 24 characters or less."},
        {"non-member, already linked", "Guest", ".addsn Carl", "Carl,", "", "Carl, is Carl's SN."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, because a name added in one would be a duplicate in the
        // next.
        Harness h;
        AddRegulars(h);
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Said(), c.said);
        EXPECT_EQ(h.state().lst[1][kSNs], c.carl_sns);
        EXPECT_EQ(h.state().lst[1][kAIMs], c.carl_aims);
        // Bob's list is searched for duplicates in these cases but must come out unchanged, letter
        // case included.
        EXPECT_EQ(h.state().lst[0][kSNs], "BobSmith,Bobby,");
    }
}

// BigBob stands in the earlier row and contains "Bob", so a lookup by part of an entry would lock
// BigBob instead of Carl.
TEST(ScreenNames, AnAddedScreenNameSpeaksForTheFirstRowThatHoldsIt) {
    Harness h;
    h.AddMember("BigBob", "BigBob,");
    h.AddMember("Carl", "Carl,");
    h.Say("Carl", ".addsn Bob");
    h.Say("Bob", ".lock");  // "Bob" is no entry of "BigBob,": the row that holds it speaks
    EXPECT_EQ(h.Said(), "Bob, added to handle [Carl]\n[Carl] is now locked.");
}

TEST(ScreenNames, EveryRowOfTheSenderAndTheSwitches) {
    Harness h;
    AddRegulars(h);
    // Twice is held by rows 2 and 3, so one command writes both and answers once for each, in row
    // order. The duplicate check cannot be repeated between the two writes: Twin2 would be refused
    // a name that Twin had just been given.
    h.Say("Twice", ".addaim Shared Aim");
    // The website is saved as typed, blanks and all, unlike a name, which loses its blanks.
    h.Say("Twice", ".website http://twins.example/ a b");
    EXPECT_EQ(h.Said(),
              "Shared Aim, added to handle [Twin]\nShared Aim, added to handle [Twin2]\n"
              "Twin, website saved.\nTwin2, website saved.");
    for (const std::size_t i : {2u, 3u}) {
        EXPECT_EQ(h.state().lst[i][kAIMs], "SharedAim,");
        EXPECT_EQ(h.state().lst[i][kURL], "http://twins.example/ a b");
    }

    // With these three off, members are told the command is disabled, once even for Twice with two
    // rows. Non-members get no reply.
    h.state().SetCheck(10, false);
    h.state().SetCheck(11, false);
    h.state().SetCheck(16, false);
    struct Step {
        const char* sender;
        const char* line;
        const char* said;
    } const steps[] = {
        {"Carl", ".addsn NewName", "Sorry but \".addsn\" has been disabled."},
        {"Carl", ".addaim NewName", "Sorry but \".addaim\" has been disabled."},
        {"Twice", ".addsn NewName", "Sorry but \".addsn\" has been disabled."},
        {"Carl", ".remsn Carl", "Sorry but \".remsn\" has been disabled."},
        {"Bobby", ".remaim BobAim", "Sorry but \".remaim\" has been disabled."},
        {"Carl", ".website x", "Sorry but \".website\" has been disabled."},
        {"Twice", ".website x", "Sorry but \".website\" has been disabled."},
        {"Guest", ".addsn NewName", ""},
        {"Guest", ".remsn Carl", ""},
        {"Guest", ".remaim BobAim", ""},
        {"Guest", ".website x", ""},
    };
    // Taken after the commands that succeeded, so the comparison at the end covers the disabled
    // ones alone.
    const MemberTable before = h.state().lst.rows();
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.sender) + ": " + s.line);
        h.Say(s.sender, s.line);
        EXPECT_EQ(h.Said(), s.said);
    }
    EXPECT_EQ(h.state().lst, before);
}

// Names are matched in any case and with blanks removed. A successful removal stores the remaining
// entries in lower case: taking BOBBY out of "BobSmith,Bobby," leaves "bobsmith,". When nothing
// matches, the list keeps its letters and there is no reply. The replies are compared to the
// character: ".remsn" has no blank after the comma, ".remaim" has one.
TEST(ScreenNames, Removing) {
    struct Case {
        const char* name;
        const char* sender;
        const char* line;
        const char* sns;   // Bob's afterwards
        const char* aims;  // Bob's afterwards
        const char* said;
    } const cases[] = {
        {"other case; the rest is stored lower-cased", "Bob Smith", ".remsn BOBBY", "bobsmith,",
         "BobAim,Other,", "BOBBY,was removed"},
        {"blanks removed from the name", "Bobby", ".remsn Bob Smith", "bobby,", "BobAim,Other,",
         "BobSmith,was removed"},
        {"an AIM name", "Bobby", ".remaim bobaim", "BobSmith,Bobby,", "other,",
         "bobaim, was removed"},
        {"the last AIM name", "Bobby", ".remaim Other", "BobSmith,Bobby,", "bobaim,",
         "Other, was removed"},
        {"a name the member does not hold", "Bobby", ".remsn Carl", "BobSmith,Bobby,",
         "BobAim,Other,", ""},
        {"a part of an entry", "Bobby", ".remsn Smith", "BobSmith,Bobby,", "BobAim,Other,", ""},
        {"a screen name is no AIM name", "Bobby", ".remaim Bobby", "BobSmith,Bobby,",
         "BobAim,Other,", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        AddRegulars(h);
        // A second AIM name gives each removal a remainder whose letter case can be checked.
        h.Edit(0)[kAIMs] = "BobAim,Other,";
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Said(), c.said);
        EXPECT_EQ(h.state().lst[0][kSNs], c.sns);
        EXPECT_EQ(h.state().lst[0][kAIMs], c.aims);
    }
}

// The row stays in the list with an empty SN list, but no sender name leads to it any more, so
// Carl is answered like a stranger.
TEST(ScreenNames, RemovingTheOnlyScreenNameLeavesTheMemberUnreachable) {
    Harness h;
    AddRegulars(h);
    h.Say("Carl", ".remsn carl");
    h.Say("Carl", ".sn Bob");
    EXPECT_EQ(h.Said(), "carl,was removed\nCarl, register a handle first.");
    EXPECT_EQ(h.state().lst[1][kSNs], "");
}

// Adding writes every row of the sender, removing only one. Row 2 lacks the name and is passed
// over, row 3 loses it and is stored in lower case, and row 4 keeps its copy.
TEST(ScreenNames, RemovingStopsAtTheFirstOfTheSendersRowsThatHoldsTheName) {
    Harness h;
    AddRegulars(h);
    h.Edit(3)[kSNs] = "Twice,Extra,";
    h.AddMember("Twin3", "Twice,Extra,");
    h.Say("Twice", ".remsn extra");
    EXPECT_EQ(h.Said(), "extra,was removed");
    EXPECT_EQ(h.state().lst[2][kSNs], "Twice,");
    EXPECT_EQ(h.state().lst[3][kSNs], "twice,");
    EXPECT_EQ(h.state().lst[4][kSNs], "Twice,Extra,");
}

// The handle is matched in any case but with its blanks, and the list is shown without its last
// comma. Membership is checked before the handle is answered. An empty AIM list gets a reply of
// its own, while an empty SN list gets none.
TEST(ScreenNames, Listing) {
    struct Case {
        const char* name;
        const char* sender;
        const char* line;
        const char* said;
    } const cases[] = {
        {"screen names", "Carl", ".sn bob", "[BobSmith,Bobby]"},
        {"AIM names", "Carl", ".aim BOB", "[BobAim]"},
        {"no AIM names", "Bobby", ".aim carl", "Carl, has no AIMs."},
        {"empty SN list", "Carl", ".sn Empty", ""},
        {"no such handle", "Carl", ".sn Nobody", "Carl, there is no member with that handle."},
        {"no such handle, AIM", "Carl", ".aim Nobody",
         "Carl, there is no member with that handle."},
        {"blanks are part of the handle", "Carl", ".sn B ob",
         "Carl, there is no member with that handle."},
        {"non-member, handle exists", "Guest", ".sn Bob", "Guest, register a handle first."},
        {"non-member, AIM", "Guest", ".aim Bob", "Guest, register a handle first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        AddRegulars(h);
        h.AddMember("Empty", "");
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Said(), c.said);
    }
}

}  // namespace
}  // namespace infobot
