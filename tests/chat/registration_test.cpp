/*
 * Covers what users do with their own membership: registering or re-linking a handle, deleting and
 * renaming it, and locking it against others. A test seeds rows, speaks as a screen name and
 * checks both the answer and the table. Said() joins the answers since the last read with line
 * breaks, and Cells() joins one column over the rows with "|", so a single string shows which rows
 * changed and which did not.
 */
#include <gtest/gtest.h>

#include "common/clock.h"
#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Repeat;

// Blanks are dropped from the handle and from the stored screen name, and the screen name is
// closed with a comma. "Bob Smith" saying ".handle Big Bob" thus gives the cells "BigBob" and
// "BobSmith,".
TEST(Registration, HandleRegistersANewMember) {
    Harness h;
    h.Say("Bob Smith", ".handle Big Bob");
    EXPECT_EQ(h.Said(), "BigBob, type .help for a list of commands.");
    // This has to be an ASSERT: the next line indexes row 0, which would be out of range if
    // nothing had been registered.
    ASSERT_EQ(h.state().lst.size(), 1u);
    const MemberRow& row = h.state().lst[0];
    EXPECT_EQ(row[kHandle], "BigBob");
    EXPECT_EQ(row[kSNs], "BobSmith,");
    EXPECT_EQ(row[kAIMs], "");
    EXPECT_EQ(row[kLocked], "No");
    EXPECT_EQ(row[kEnter], "On");
    EXPECT_EQ(row[kVoiced], "No");
    EXPECT_EQ(row[kOP], "No");
    EXPECT_EQ(row[kURL], "");
    EXPECT_EQ(row[kMSG1], "Welcome New member!");
    // The welcome text takes slot 1 only, so the remaining slots must start empty.
    for (int n = 2; n <= kMessageSlots; ++n) EXPECT_EQ(row[MessageSlot(n)], "");
    // The seen text is the date and time, "|" and the room's title.
    const std::size_t bar = row[kSeen].find('|');
    ASSERT_NE(bar, std::string::npos) << row[kSeen];
    DateTime seen;
    // The time depends on when the test runs, so only its format is checked; the title after the
    // bar can be compared exactly.
    EXPECT_TRUE(ParseDateTime(row[kSeen].substr(0, bar), seen)) << row[kSeen];
    EXPECT_EQ(row[kSeen].substr(bar + 1), "Lobby");

    // From now on the screen name is the member's, whatever its blanks and case.
    h.Say("bob smith", ".handle Other");
    EXPECT_EQ(h.Said(), "bob smith, your handle is BigBob");
    EXPECT_EQ(h.state().lst.size(), 1u);
}

// The table starts with two rows, so an expected 3 means a new member and 2 means none was added.
// Together the cases fix the order of the tests: the switch, then the length, then whether the
// sender is already a member, and only then whether the handle is in use.
TEST(Registration, HandleCases) {
    // Sixteen is the longest handle accepted; the cases add one "y" to step just over the limit.
    const std::string sixteen(16, 'x');
    // Counting bytes would refuse this handle, because each character takes two bytes in UTF-8.
    // The "stray bytes" case is the opposite: sixteen bytes that form no valid UTF-8 count as
    // sixteen characters and still fit.
    const std::string accented = Repeat("\xc3\xa9", 16);  // 16 characters, 32 bytes
    const std::string welcome = ", type .help for a list of commands.";
    struct Case {
        const char* name;
        const char* sender;
        std::string line;
        bool check1;
        std::string alice_sns;  // Alice's SN list afterwards
        std::size_t rows;       // rows in the table afterwards
        std::string said;
    } const cases[] = {
        {"closed, even for members", "Alice", ".handle Carl", false, "Alice,", 2,
         "Sorry but we are not accepting any new members at this time."},
        {"17 characters", "Newbie", ".handle " + sixteen + "y", true, "Alice,", 2,
         "Newbie, Please try to keep you handle 16 characters or less."},
        {"length is tested before membership", "Alice", ".handle " + sixteen + "y", true, "Alice,",
         2, "Alice, Please try to keep you handle 16 characters or less."},
        {"a huge handle", "Newbie", ".handle " + Repeat("a b", 50000), true, "Alice,", 2,
         "Newbie, Please try to keep you handle 16 characters or less."},
        {"stray bytes count one each", "Newbie", ".handle " + std::string(16, '\xe9'), true,
         "Alice,", 3, std::string(16, '\xe9') + welcome},
        {"16 characters", "Newbie", ".handle " + sixteen, true, "Alice,", 3, sixteen + welcome},
        {"blanks do not count", "Newbie", ".handle xxxx xxxx  xxxx xxxx", true, "Alice,", 3,
         sixteen + welcome},
        {"characters, not bytes", "Newbie", ".handle " + accented, true, "Alice,", 3,
         accented + welcome},
        {"command word in capitals", "Newbie", ".HANDLE Carl", true, "Alice,", 3, "Carl" + welcome},
        {"already a member", "Alice", ".handle Carl", true, "Alice,", 2,
         "Alice, your handle is Alice"},
        {"re-link in the same case", "New Face", ".handle Alice", true, "Alice,NewFace,", 2,
         "Welcome back Alice"},
        {"re-link in other case does nothing", "New Face", ".handle ALICE", true, "Alice,", 2, ""},
        {"locked, in any case", "New Face", ".handle lockie", true, "Alice,", 2,
         "Handle is locked"},
        {"no blank after the word", "Newbie", ".handle", true, "Alice,", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.AddMember("Alice", "Alice,");
        // The lock is matched in any case, so "lockie" is refused, whereas a re-link needs the
        // exact handle. That is why "ALICE" neither links to Alice nor creates a third row.
        h.AddMember("Lockie", "LockSN,")[kLocked] = "Yes";
        h.state().SetCheck(1, c.check1);
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Said(), c.said);
        // Alice is row 0. Her list grows only on a re-link, where "New Face" is appended as
        // "NewFace,".
        EXPECT_EQ(h.state().lst[0][kSNs], c.alice_sns);
        EXPECT_EQ(h.state().lst.size(), c.rows);
    }
}

TEST(Registration, HandleRelinksEveryRowWithTheExactHandle) {
    Harness h;
    h.AddMember("Twin", "First,")[kLocked] = "yes";  // only "Yes" locks
    h.AddMember("twin", "Other,");
    h.AddMember("Twin", "Second,");
    // Rows 0 and 2 carry exactly "Twin", so each gets the screen name and sends its own greeting;
    // "twin" in row 1 differs in case and stays as it was.
    h.Say("New Face", ".handle Twin");
    EXPECT_EQ(h.Said(), "Welcome back Twin\nWelcome back Twin");
    EXPECT_EQ(h.Cells(kSNs), "First,NewFace,|Other,|Second,NewFace,");

    // A lock on any row with the handle, in any case, protects them all.
    h.Edit(1)[kLocked] = "Yes";
    // The lock sits on "twin", which the re-link itself would skip, yet it stops the command
    // before any row is touched. The unchanged screen-name cells show that no partial link was
    // made.
    h.Say("Third", ".handle Twin");
    EXPECT_EQ(h.Said(), "Handle is locked");
    EXPECT_EQ(h.Cells(kSNs), "First,NewFace,|Other,|Second,NewFace,");
}

TEST(Registration, ARelinkedScreenNameActsForTheMember) {
    Harness h;
    h.AddMember("Alice", "Alice,");
    h.Say("New Face", ".handle Alice");
    // The name was stored as "NewFace," but is spoken here as "new face". It must still lead to
    // Alice's row, or the lock would not be set and the next line would link the thief.
    h.Say("new face", ".lock");
    h.Say("Thief", ".handle aLiCe");
    EXPECT_EQ(h.Said(), "Welcome back Alice\n[Alice] is now locked.\nHandle is locked");
    EXPECT_EQ(h.Cells(kSNs), "Alice,NewFace,");
}

// The argument is checked before the switch, so ".del you" stays silent even when deletion is
// disabled. Just one blank separates command and argument; with two, the argument is " me" and
// does not match.
TEST(Registration, DelMe) {
    struct Case {
        const char* name;
        const char* sender;
        const char* line;
        bool check2;
        const char* handles;  // left afterwards
        const char* said;
    } const cases[] = {
        {"removes the sender's row", "Bob", ".del me", true, "Alice|Carol",
         "All info for Bob has been removed."},
        {"me in capitals", "Bob", ".del ME", true, "Alice|Carol",
         "All info for Bob has been removed."},
        {"disabled", "Bob", ".del me", false, "Alice|Bob|Carol",
         "Sorry but \".del me\" has been disabled."},
        {"non-member", "Guest", ".del me", true, "Alice|Bob|Carol", "Guest, your not a member"},
        {"another word", "Bob", ".del you", true, "Alice|Bob|Carol", ""},
        {"another word while disabled", "Bob", ".del you", false, "Alice|Bob|Carol", ""},
        {"two blanks before me", "Bob", ".del  me", true, "Alice|Bob|Carol", ""},
        {"only the first of two rows", "Shared", ".del me", true, "Bob|Carol",
         "All info for Alice has been removed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.AddMember("Alice", "Alice,Shared,");
        h.AddMember("Bob", "Bob,");
        // "Shared" is listed on both Alice and Carol. Deletion stops after the first match in
        // table order, so Carol's row survives.
        h.AddMember("Carol", "Carol,Shared,");
        // The switch is set in every case because deletion is off by default, as the next test
        // shows.
        h.state().SetCheck(2, c.check2);
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Said(), c.said);
        EXPECT_EQ(h.Cells(kHandle), c.handles);
    }
}

// SetCheck is deliberately not called here: the refusal must come from the starting state alone.
TEST(Registration, DelIsOffAtStart) {
    Harness h;
    h.AddMember("Bob", "Bob,");
    h.Say("Bob", ".del me");
    EXPECT_EQ(h.Said(), "Sorry but \".del me\" has been disabled.");
    EXPECT_EQ(h.state().lst.size(), 1u);
}

// The length is tested first, so even a stranger hears about a handle that is too long, while a
// stranger with a valid one gets no answer. The reply names the old handle, and the search for a
// taken handle ignores case and includes the sender's own row.
TEST(Registration, NewHandle) {
    const std::string z16(16, 'z');
    struct Case {
        const char* name;
        const char* sender;
        std::string line;
        std::string handles;  // afterwards
        std::string said;
    } const cases[] = {
        {"renames, blanks removed", "Alice", ".newhandle Big Al", "BigAl|Bob|Dup|Dup2",
         "Alice's handle was changed to <b>BigAl"},
        {"taken, in other case", "Alice", ".newhandle BOB", "Alice|Bob|Dup|Dup2",
         "A member is already using the handle <b>BOB</b>"},
        {"the sender's own handle is taken too", "Alice", ".newhandle alice", "Alice|Bob|Dup|Dup2",
         "A member is already using the handle <b>alice</b>"},
        {"16 characters", "Alice", ".newhandle " + z16, z16 + "|Bob|Dup|Dup2",
         "Alice's handle was changed to <b>" + z16},
        {"17 characters", "Alice", ".newhandle " + z16 + "z", "Alice|Bob|Dup|Dup2",
         "Alice, Please try to keep you handle 16 characters or less."},
        {"non-member", "Guest", ".newhandle Zed", "Alice|Bob|Dup|Dup2", ""},
        {"length is tested before membership", "Guest", ".newhandle " + z16 + "z",
         "Alice|Bob|Dup|Dup2", "Guest, Please try to keep you handle 16 characters or less."},
        // The first row takes the handle, so the second finds it taken.
        {"two rows", "Twice", ".newhandle Zed", "Alice|Bob|Zed|Dup2",
         "Dup's handle was changed to <b>Zed\nA member is already using the handle <b>Zed</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // A stored message gives the row content beyond the defaults, so a rename that disturbed
        // the message slots would show up below.
        h.AddMember("Alice", "Alice,")[kMSG1] = "[Bob] hi";
        h.AddMember("Bob", "Bob,");
        h.AddMember("Dup", "Twice,");
        h.AddMember("Dup2", "Twice,");
        // The snapshot has to be taken before the command is spoken, as it is the reference for
        // the cells that must not change.
        MemberTable before = h.state().lst.rows();
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Said(), c.said);
        EXPECT_EQ(h.Cells(kHandle), c.handles);
        // Nothing but the handle changes.
        ASSERT_EQ(h.state().lst.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            // The handles were already compared above. Copying the current one into the snapshot
            // leaves the row comparison to report differences in the other cells only.
            before[i][kHandle] = h.state().lst[i][kHandle];
            EXPECT_EQ(h.state().lst[i], before[i]) << "row " << i;
        }
    }
}

// The steps share one harness, so each expected lock column builds on the steps before it.
// Repeating a lock or unlock gives the same answer and leaves the state alone; text after the
// command makes it no command at all.
TEST(Registration, LockAndUnlock) {
    Harness h;
    h.AddMember("Alice", "Alice,Shared,");
    h.AddMember("Bob", "Bob,Shared,");
    struct Step {
        const char* sender;
        const char* line;
        const char* locks;  // afterwards
        const char* said;
    } const steps[] = {
        {"Alice", ".lock", "Yes|No", "[Alice] is now locked."},
        {"Alice", "  .LoCk  ", "Yes|No", "[Alice] is now locked."},
        {"Bob", ".lock now", "Yes|No", ""},
        {"Guest", ".lock", "Yes|No", "Guest, your not a member"},
        {"Guest", ".unlock", "Yes|No", "Guest, your not a member"},
        {"Shared", ".lock", "Yes|No", "[Alice] is now locked."},  // the first row only
        {"Alice", ".unlock", "No|No", "[Alice] is no longer locked."},
        {"Alice", ".UNLOCK", "No|No", "[Alice] is no longer locked."},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.sender) + ": " + s.line);
        h.Say(s.sender, s.line);
        EXPECT_EQ(h.Said(), s.said);
        EXPECT_EQ(h.Cells(kLocked), s.locks);
    }
}

// The lock keeps other screen names from linking to the handle; it does not stop the owner from
// renaming it. The lock stays with the row, so the new handle is protected at once.
TEST(Registration, ALockedHandleCanBeRenamedAndStaysLocked) {
    Harness h;
    h.AddMember("Alice", "Alice,")[kLocked] = "Yes";
    h.Say("Alice", ".newhandle Alicia");
    h.Say("Thief", ".handle Alicia");
    EXPECT_EQ(h.Said(), "Alice's handle was changed to <b>Alicia\nHandle is locked");
    EXPECT_EQ(h.state().lst[0][kSNs], "Alice,");
}

}  // namespace
}  // namespace infobot
