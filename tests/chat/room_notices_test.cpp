/*
 * Checks what the bot does when OnlineHost announces an arrival or a departure: greeting, playback
 * of waiting messages, the seen text, bans and the invitation to newcomers. Each test starts with
 * one member, Bob, whose row carries an old seen text, and with the clock at kNow. Lines are said
 * through the harness, then the replies and the member rows are compared. Replies() hands back
 * what came since it was last called, so a reply left unread would turn up in the next comparison.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

using test_support::SetSlots;
using test_support::Slots;
using test_support::SlotsOf;

// Differs from kOldSeen in date and time, so a row that was updated can be told from one left
// alone.
constexpr DateTime kNow{2004, 3, 7, 14, 5, 9};
// The room differs from the harness's Lobby too, so an update has to replace both halves of the
// text.
constexpr const char* kOldSeen = "1/1/2004 9:00:00 AM|Elsewhere";

// Bob Smith's row is 0.
class RoomNoticesTest : public ::testing::Test {
protected:
    RoomNoticesTest() {
        // Screen names are stored without blanks and each ends in a comma, so the arriving "Bob
        // Smith" is found as "BobSmith,".
        h.AddMember("Bob", "BobSmith,");
        bob()[kSeen] = kOldSeen;
        h.clock().Set(kNow);
    }
    RowEdit bob() { return h.Edit(0); }
    // The seen text of an arrival or departure handled at kNow in the harness's room.
    static std::string SeenNow() { return FormatDateTime(kNow) + "|Lobby"; }
    // The room announces name again, whether or not name is in the room already.
    void Arrive(const std::string& name) { h.Say("OnlineHost", name + " has entered the room."); }

    Harness h;
};

// Playback reports the number of messages, says them in slot order and empties the slots: three
// filled slots give "you have 3 message." and three lines. A free first slot counts as no
// messages, and the "b" behind it stays where it is. With either greeting switched off nothing is
// said and nothing is emptied, so the messages wait for a later arrival.
TEST_F(RoomNoticesTest, ArrivalGreetsByHandleAndPlaysBackTheWaitingMessages) {
    struct Case {
        const char* name;
        Slots before;
        const char* enter;       // Bob's Enter cell
        const char* room_enter;  // lblEnter
        Lines replies;
        Slots after;
    } const cases[] = {
        {"no messages", {}, "On", "On", {"[Bob] you have no messages."}, {}},
        {"three",
         {"[Ann] one", "[Ann] two", "Welcome New member!", "", ""},
         "On",
         "On",
         {"[Bob] you have 3 message.", "[Ann] one", "[Ann] two", "Welcome New member!"},
         {}},
        {"all five",
         {"a", "b", "c", "d", "e"},
         "On",
         "On",
         {"[Bob] you have 5 message.", "a", "b", "c", "d", "e"},
         {}},
        {"first slot free",
         {"", "b", "", "", ""},
         "On",
         "On",
         {"[Bob] you have no messages."},
         {"", "b", "", "", ""}},
        {"own greeting off", {"a", "", "", "", ""}, "Off", "On", {}, {"a", "", "", "", ""}},
        {"room greeting off", {"a", "", "", "", ""}, "On", "Off", {}, {"a", "", "", "", ""}},
        // Only the exact text "Off" silences.
        {"own greeting off, other case", {}, "off", "On", {"[Bob] you have no messages."}, {}},
    };
    for (const Case& c : cases) {
        // The case before has set the seen text to kNow; without this reset the last check would
        // pass on that leftover.
        bob()[kSeen] = kOldSeen;
        bob()[kEnter] = c.enter;
        h.state().lblEnter = c.room_enter;
        SetSlots(bob(), c.before);
        h.clock().Set(kNow);
        Arrive("Bob Smith");
        EXPECT_EQ(h.Replies(), c.replies) << c.name;
        EXPECT_EQ(SlotsOf(bob()), c.after) << c.name;
        // Holds for the silent cases as well: switching a greeting off does not stop the seen text
        // from being updated.
        EXPECT_EQ(bob()[kSeen], SeenNow()) << c.name;
    }
}

// The sender must be exactly "OnlineHost", while the phrase is matched in any case and blanks
// around the line are ignored. The phrase needs a name and a blank before it, so "xhas entered the
// room." names nobody.
TEST_F(RoomNoticesTest, ArrivalNoticeIsParsedFromTheOnlineHostLine) {
    struct Case {
        const char* sender;
        const char* line;
        Lines replies;
    } const cases[] = {
        {"OnlineHost", "bob smith HAS ENTERED THE ROOM.", {"[Bob] you have no messages."}},
        {"OnlineHost", "  Bob Smith has entered the room.  ", {"[Bob] you have no messages."}},
        // Not a room notice: ordinary chat.
        {"onlinehost", "Bob Smith has entered the room.", {}},
        {"Bob Smith", "Bob Smith has entered the room.", {}},
        // No name before the phrase names nobody, not every member.
        {"OnlineHost", "has entered the room.", {}},
        {"OnlineHost", "xhas entered the room.", {}},
    };
    for (const Case& c : cases) {
        bob()[kSeen] = kOldSeen;
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Replies(), c.replies) << c.sender << ": " << c.line;
        // The seen text changes in exactly the cases that also greet; a line that is not a notice
        // leaves the row alone.
        EXPECT_EQ(bob()[kSeen] != kOldSeen, !c.replies.empty()) << c.sender << ": " << c.line;
    }
}

// A ban entry must equal the whole handle or the whole arriving name. "bobsmith" finds Bob's row
// as a screen name but does not ban him, because the name compared here is "bob smith".
TEST_F(RoomNoticesTest, ArrivalOfABannedMember) {
    struct Case {
        const char* entry;
        bool banned;
    } const cases[] = {
        {"bob", true},                             // the row's handle
        {"BOB", true},       {"bob smith", true},  // the arriving name, case ignored
        {"bobsmith", false},                       // blanks are kept here
        {"bo", false},
    };
    for (const Case& c : cases) {
        // Leaves the case's own entry as the only one, so an earlier match cannot ban the later
        // names.
        h.state().List1.Clear();
        h.state().List1.Add(c.entry);
        bob()[kSeen] = kOldSeen;
        SetSlots(bob(), {"waiting", "", "", "", ""});
        Arrive("Bob Smith");
        if (c.banned) {
            EXPECT_EQ(h.Replies(), Lines{"Bob Smith, you are banned. All commands disabled."})
                << c.entry;
            // A banned arrival is turned away before the row is touched: the old seen text and the
            // waiting message both survive.
            EXPECT_EQ(bob()[kSeen], kOldSeen) << c.entry;
            EXPECT_EQ(bob()[kMSG1], "waiting") << c.entry;
        } else {
            EXPECT_EQ(h.Replies(), (Lines{"[Bob] you have 1 message.", "waiting"})) << c.entry;
        }
    }
}

// Both rows hold the arriving name. Only row 0 is greeted and updated, but a ban on either row's
// handle is enough to refuse the person.
TEST_F(RoomNoticesTest, ArrivalWithTwoRowsGreetsTheFirstAndBansByAny) {
    h.AddMember("Robert", "Other,bobsmith,");
    h.Edit(1)[kSeen] = kOldSeen;
    h.Edit(1)[kMSG1] = "second row's";
    h.Enter("Bob Smith");
    EXPECT_EQ(h.Replies(), Lines{"[Bob] you have no messages."});
    EXPECT_EQ(bob()[kSeen], SeenNow());
    EXPECT_EQ(h.state().lst[1][kSeen], kOldSeen);
    EXPECT_EQ(h.state().lst[1][kMSG1], "second row's");

    // This is the handle of the second row only, the one the greeting passed over.
    h.state().List1.Add("robert");
    Arrive("Bob Smith");
    EXPECT_EQ(h.Replies(), Lines{"Bob Smith, you are banned. All commands disabled."});
}

TEST_F(RoomNoticesTest, NewcomersAreInvitedWhileRegistrationIsOpen) {
    h.Enter("New Person");
    EXPECT_EQ(h.Replies(), Lines{"New Person type \".handle \" and your handle(name)"});

    // A banned name without a row is not told it is banned.
    h.state().List1.Add("new person");
    Arrive("New Person");
    EXPECT_EQ(h.Replies(), Lines{"New Person type \".handle \" and your handle(name)"});

    // With this switch off a stranger gets no reply at all.
    h.state().SetCheck(1, false);
    h.Enter("Other Person");
    EXPECT_TRUE(h.Replies().empty());
    EXPECT_EQ(bob()[kSeen], kOldSeen);
}

// Unlike an arrival, which updates the first matching row only, a departure writes the seen text
// to every row that holds the name as a whole entry.
TEST_F(RoomNoticesTest, DepartureUpdatesSeenOfEveryMatchingRowSilently) {
    h.AddMember("Robert", "Other,bobsmith,");
    h.AddMember("Carol", "Carol,");
    h.AddMember("Bobby", "BigBobSmith,");  // holds the key only inside a longer name
    for (std::size_t i = 0; i < h.state().lst.size(); ++i) h.Edit(i)[kSeen] = kOldSeen;
    h.Enter("Bob Smith");
    // Discards the greeting, so the empty check below speaks for the departure alone.
    h.Replies();
    // The arrival has just updated row 0, so the old text is put back before the departure is
    // tested.
    for (std::size_t i = 0; i < h.state().lst.size(); ++i) h.Edit(i)[kSeen] = kOldSeen;
    bob()[kMSG1] = "kept";
    h.clock().Set(kNow);
    h.Leave("Bob Smith");
    EXPECT_TRUE(h.Replies().empty());
    // A reference to the live list, so the checks further down see the later resets and departures
    // too.
    const MemberList& lst = h.state().lst;
    EXPECT_EQ(lst[0][kSeen], SeenNow());
    EXPECT_EQ(lst[1][kSeen], SeenNow());
    EXPECT_EQ(lst[2][kSeen], kOldSeen);
    EXPECT_EQ(lst[3][kSeen], kOldSeen);
    EXPECT_EQ(lst[0][kMSG1], "kept");

    // A departure without a name, or said by anyone but OnlineHost, touches nobody.
    for (std::size_t i = 0; i < h.state().lst.size(); ++i) h.Edit(i)[kSeen] = kOldSeen;
    h.Say("OnlineHost", "has left the room.");
    for (const MemberRow& row : lst) EXPECT_EQ(row[kSeen], kOldSeen);
    h.Say("Bob Smith", "Bob Smith has left the room.");
    EXPECT_EQ(lst[0][kSeen], kOldSeen);
    // The banned list is not consulted on the way out.
    h.state().List1.Add("bob");
    h.Say("OnlineHost", "Bob Smith has left the room.");
    EXPECT_TRUE(h.Replies().empty());
    EXPECT_EQ(lst[0][kSeen], SeenNow());
}

}  // namespace
}  // namespace infobot
