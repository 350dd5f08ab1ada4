#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/text.h"
#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

using test_support::Repeat;
using test_support::SetSlots;
using test_support::Slots;
using test_support::SlotsOf;

// Alice (row 0) writes to Bob (row 1).
class MessagesTest : public ::testing::Test {
protected:
    MessagesTest() {
        h.AddMember("Alice", "AliceSmith,");
        h.AddMember("Bob", "bob1,");
    }
    RowEdit alice() { return h.Edit(0); }
    RowEdit bob() { return h.Edit(1); }

    Harness h;
};

TEST_F(MessagesTest, MsgFillsTheFirstFreeSlotUntilAllFiveAreTaken) {
    for (int n = 1; n <= kMessageSlots; ++n) {
        h.Say("Alice Smith", ".msg bob, see you at " + DecimalText(n));
        EXPECT_EQ(h.Replies(), Lines{"msg to [Bob] Saved in slot " + DecimalText(n)});
    }
    EXPECT_EQ(SlotsOf(bob()),
              (Slots{"[Alice] see you at 1", "[Alice] see you at 2", "[Alice] see you at 3",
                     "[Alice] see you at 4", "[Alice] see you at 5"}));
    const Slots full = SlotsOf(bob());
    h.Say("Alice Smith", ".msg bob, one more");
    EXPECT_EQ(h.Replies(), Lines{"[Bob's] msg slots are full."});
    EXPECT_EQ(SlotsOf(bob()), full);

    // A slot freed by hand is the next one filled, ahead of any later free one.
    bob()[kMSG3].clear();
    h.Say("Alice Smith", ".msg bob,again");
    EXPECT_EQ(h.Replies(), Lines{"msg to [Bob] Saved in slot 3"});
    EXPECT_EQ(bob()[kMSG3], "[Alice] again");

    // Only the empty text is free: a slot holding a blank is taken.
    SetSlots(bob(), {" ", "", "", "", ""});
    h.Say("Alice Smith", ".msg bob,hi");
    EXPECT_EQ(h.Replies(), Lines{"msg to [Bob] Saved in slot 2"});
    EXPECT_EQ(SlotsOf(bob()), (Slots{" ", "[Alice] hi", "", "", ""}));
}

TEST_F(MessagesTest, MsgArgumentForms) {
    struct Case {
        std::string line;
        Lines replies;
        std::string stored;  // MSG1 of Bob afterwards
    } const cases[] = {
        {".msg bob, see you at 8", {"msg to [Bob] Saved in slot 1"}, "[Alice] see you at 8"},
        {".msg BOB,   blanks go   ", {"msg to [Bob] Saved in slot 1"}, "[Alice] blanks go"},
        {".msg bob,a, b [c]", {"msg to [Bob] Saved in slot 1"}, "[Alice] a, b [c]"},
        {".msg bob,", {"msg to [Bob] Saved in slot 1"}, "[Alice] "},
        {".MSG bob,hi", {"msg to [Bob] Saved in slot 1"}, "[Alice] hi"},
        {".msg bob", {}, ""},        // no comma: no target
        {".msg bob ,hi", {}, ""},    // the target keeps its blank
        {".msg  bob,hi", {}, ""},    // and so does a leading one
        {".msg nobody,hi", {}, ""},  // no such member
        {".msg", {}, ""},            // no blank after the word: not the command
        {".msg ,hi", {}, ""},
        {".msg bob," + std::string(400, 'x'),
         {"msg to [Bob] Saved in slot 1"},
         "[Alice] " + std::string(400, 'x')},
        // The body is trimmed before its length is tested.
        {".msg bob,   " + std::string(400, 'x'),
         {"msg to [Bob] Saved in slot 1"},
         "[Alice] " + std::string(400, 'x')},
        // Lengths count characters, not bytes.
        {".msg bob," + Repeat("\xc3\xa9", 400),
         {"msg to [Bob] Saved in slot 1"},
         "[Alice] " + Repeat("\xc3\xa9", 400)},
        {".msg bob," + std::string(401, 'x'),
         {"Alice, please keep the msg's under 400 charactors"},
         ""},
        // The length is tested before the target is looked up.
        {".msg nobody," + std::string(401, 'x'),
         {"Alice, please keep the msg's under 400 charactors"},
         ""},
        {".msg " + std::string(401, 'x'),
         {"Alice, please keep the msg's under 400 charactors"},
         ""},
    };
    for (const Case& c : cases) {
        bob()[kMSG1].clear();
        h.Say("Alice Smith", c.line);
        EXPECT_EQ(h.Replies(), c.replies) << c.line;
        EXPECT_EQ(bob()[kMSG1], c.stored) << c.line;
    }
}

TEST_F(MessagesTest, MsgNeedsAMemberAndItsSwitch) {
    h.Say("Stranger", ".msg bob,hi");
    EXPECT_TRUE(h.Replies().empty());

    h.state().SetCheck(5, false);
    h.Say("Stranger", ".msg bob,hi");  // the member test comes first
    EXPECT_TRUE(h.Replies().empty());
    h.Say("Alice Smith", ".msg bob,hi");
    EXPECT_EQ(h.Replies(), Lines{"Sorry but \"messages\" have been disabled."});
    EXPECT_EQ(SlotsOf(bob()), Slots{});

    // A member may write to itself; the author is the handle, not the screen name.
    h.state().SetCheck(5, true);
    h.Say("alicesmith", ".msg alice,note to self");
    EXPECT_EQ(h.Replies(), Lines{"msg to [Alice] Saved in slot 1"});
    EXPECT_EQ(alice()[kMSG1], "[Alice] note to self");
}

TEST_F(MessagesTest, MsgAllOverwritesSlotOneOfEveryMember) {
    h.state().SetCheck(6, true);
    alice()[kOP] = "by Someone";
    SetSlots(bob(), {"old", "keep", "", "", ""});
    h.Say("Alice Smith", ".msgall   hello, all");
    EXPECT_EQ(h.Replies(), Lines{"Msg saved in slot 1 of all members."});
    EXPECT_EQ(alice()[kMSG1], "[Alice]   hello, all");  // the body is not trimmed
    EXPECT_EQ(SlotsOf(bob()), (Slots{"[Alice]   hello, all", "keep", "", "", ""}));
}

TEST_F(MessagesTest, MsgAllRankSwitchAndRows) {
    struct Case {
        const char* name;
        const char* op;  // Alice's OP cell
        bool ticked;     // Check6
        Lines replies;
        std::string stored;  // MSG1 of Bob afterwards
    } const cases[] = {
        {"operator", "by Someone", true, {"Msg saved in slot 1 of all members."}, "[Alice] hi"},
        {"switch off", "by Someone", false, {}, ""},
        {"not an operator", "No", true, {"Access Denied"}, ""},
        {"not an operator, switch off", "No", false, {"Access Denied"}, ""},
        // Only the exact text "No" is refused.
        {"empty rank cell", "", true, {"Msg saved in slot 1 of all members."}, "[Alice] hi"},
    };
    for (const Case& c : cases) {
        alice()[kOP] = c.op;
        bob()[kMSG1].clear();
        h.state().SetCheck(6, c.ticked);
        h.Say("Alice Smith", ".msgall hi");
        EXPECT_EQ(h.Replies(), c.replies) << c.name;
        EXPECT_EQ(bob()[kMSG1], c.stored) << c.name;
    }

    h.Say("Stranger", ".msgall hi");
    EXPECT_TRUE(h.Replies().empty());
}

TEST_F(MessagesTest, MsgAllRunsOnceForEveryRowOfTheSender) {
    h.state().SetCheck(6, true);
    alice()[kOP] = "by Someone";
    h.AddMember("Alias", "Other,alicesmith,");
    h.Edit(2)[kOP] = "by Someone";
    h.Say("Alice Smith", ".msgall hi");
    EXPECT_EQ(h.Replies(), (Lines{"Msg saved in slot 1 of all members.",
                                  "Msg saved in slot 1 of all members."}));
    EXPECT_EQ(bob()[kMSG1], "[Alias] hi");  // the last row's broadcast wins

    // A later row without the rank stops the scan after the earlier broadcast.
    h.Edit(2)[kOP] = "No";
    h.Say("Alice Smith", ".msgall again");
    EXPECT_EQ(h.Replies(), (Lines{"Msg saved in slot 1 of all members.", "Access Denied"}));
    EXPECT_EQ(bob()[kMSG1], "[Alice] again");
}

TEST_F(MessagesTest, AMessageLongerThanASlotHoldsIsCutWhereverItComesFrom) {
    // One long .msgall lands in every row: it is cut to what a slot holds, the room hears the
    // usual reply and the log tells the operator.
    h.state().SetCheck(6, true);
    alice()[kOP] = "by Someone";
    for (int i = 0; i < 40; ++i) h.AddMember("M" + DecimalText(i), "m" + DecimalText(i) + ",");
    const std::string body = Repeat("\xc3\xa9", 3000);  // two bytes a character
    h.Say("Alice Smith", ".msgall " + body);
    EXPECT_EQ(h.Replies(), Lines{"Msg saved in slot 1 of all members."});
    const std::string stored =
        "[Alice] " + Repeat("\xc3\xa9", static_cast<int>(kMaxSlotCharacters) - 8);
    for (std::size_t row = 0; row < h.state().lst.size(); ++row) {
        ASSERT_EQ(h.Edit(row)[kMSG1], stored) << row;
    }
    ASSERT_EQ(h.log.size(), 1u);
    EXPECT_EQ(h.log.front(),
              "warning: .msgall from Alice: 3000 characters cut to the 512 a message slot holds");

    // A .msg always fits: its 400 characters and a handle of at most 16.
    h.log.clear();
    h.AddMember("SixteenCharsLong", "writer,");
    h.Say("writer", ".msg bob," + Repeat("x", 400));
    EXPECT_EQ(h.Replies(), Lines{"msg to [Bob] Saved in slot 2"});
    EXPECT_EQ(bob()[kMSG2], "[SixteenCharsLong] " + Repeat("x", 400));
    EXPECT_TRUE(h.log.empty());
}

TEST_F(MessagesTest, ReadPlaysBackTheWaitingMessagesAndFreesTheirSlots) {
    struct Case {
        const char* name;
        Slots before;
        Lines replies;
        Slots after;
    } const cases[] = {
        {"none", {}, {"[Bob] you have no messages."}, {}},
        {"three",
         {"[Alice] one", "[Alice] two", "[Ann] three", "", ""},
         {"[Bob] you have 3 message.", "[Alice] one", "[Alice] two", "[Ann] three"},
         {}},
        {"all five",
         {"a", "b", "c", "d", "e"},
         {"[Bob] you have 5 message.", "a", "b", "c", "d", "e"},
         {}},
        {"registration welcome",
         {"Welcome New member!", "", "", "", ""},
         {"[Bob] you have 1 message.", "Welcome New member!"},
         {}},
        // The count stops at the first free slot; later slots keep their place.
        {"gap after one",
         {"a", "", "c", "", "e"},
         {"[Bob] you have 1 message.", "a"},
         {"", "", "c", "", "e"}},
        {"first slot free",
         {"", "b", "", "", ""},
         {"[Bob] you have no messages."},
         {"", "b", "", "", ""}},
    };
    for (const Case& c : cases) {
        SetSlots(bob(), c.before);
        h.Say("Bob1", ".read msg");
        EXPECT_EQ(h.Replies(), c.replies) << c.name;
        EXPECT_EQ(SlotsOf(bob()), c.after) << c.name;
    }
}

TEST_F(MessagesTest, ReadArgumentAndMembership) {
    struct Case {
        const char* sender;
        const char* line;
        Lines replies;
    } const cases[] = {
        {"bob1", ".READ MSG", {"[Bob] you have 1 message.", "hi"}},
        {"bob1", ".read Msg", {"[Bob] you have 1 message.", "hi"}},
        {"bob1", ".read msgs", {}},
        {"bob1", ".read  msg", {}},
        {"bob1", ".read", {}},
        {"bob1", ".read x", {}},
        {"Guest Person", ".read msg", {"Guest Person, your not a member yet."}},
        {"Guest Person", ".read msgs", {}},  // the argument is tested first
    };
    for (const Case& c : cases) {
        SetSlots(bob(), {"hi", "", "", "", ""});
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Replies(), c.replies) << c.sender << " " << c.line;
    }
}

TEST_F(MessagesTest, ReadUsesTheFirstRowOfTheSender) {
    h.AddMember("Bobby", "bob1,");
    h.Edit(2)[kMSG1] = "for the second row";
    bob()[kMSG1] = "for the first row";
    h.Say("Bob1", ".read msg");
    EXPECT_EQ(h.Replies(), (Lines{"[Bob] you have 1 message.", "for the first row"}));
    EXPECT_EQ(h.state().lst[2][kMSG1], "for the second row");
}

}  // namespace
}  // namespace infobot
