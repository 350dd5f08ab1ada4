/*
 * Runs the member lookup commands .whois, .info, .status and .help through chat lines and compares
 * the exact text the room gets. The table-driven tests build a new harness for each case and fill
 * it with the same regulars, so no case depends on another. Said joins the replies since it was
 * last called with line breaks, which lets a test count the answers when a sender speaks for two
 * rows.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;

// BigBob comes first, so ".whois" finds him for any part of his name; Smithy has two
// screen names; Twice speaks for two rows. A row with every cell empty sits among them.
void AddRegulars(Harness& h) {
    h.AddMember("BigBob", "BigBob,");
    // This row takes index 1, so a lookup for Smithy or a later member has to pass over it without
    // matching its empty cells.
    h.state().lst.Append({});
    h.AddMember("Smithy", "BobSmith,Bobby,");
    // Sets each cell that .info reports. Cells left alone show as "No" in the replies, as Smithy's
    // do.
    RowEdit ranked = h.AddMember("Ranked", "Ranked,");
    ranked[kAIMs] = "RankAim,";
    ranked[kLocked] = "Yes";
    ranked[kVoiced] = "by Smithy";
    ranked[kOP] = "by InfoBot";
    ranked[kURL] = "http://ranked.example/";
    // Both rows hold the same screen name, so a line from Twice is handled once per row.
    h.AddMember("Twin", "Twice,");
    h.AddMember("Twin2", "Twice,");
}

// The field said holds the expected replies joined by line breaks; an empty text means the bot
// stays silent.
struct Case {
    const char* name;
    const char* sender;
    const char* line;
    const char* said;
};

void Check(const Case& c) {
    // Adds the case's name to a failure, which would otherwise point only at the shared EXPECT
    // below.
    SCOPED_TRACE(c.name);
    Harness h;
    AddRegulars(h);
    h.Say(c.sender, c.line);
    EXPECT_EQ(h.Said(), c.said);
}

TEST(MemberLookup, Whois) {
    // Matching ignores case and blanks and accepts part of a name: "BOBSM ITH" becomes "bobsmith"
    // and finds Smithy, yet the reply shows the argument as typed. The stray byte is written in
    // octal because an octal escape ends after three digits, while a hex escape would swallow the
    // B that follows.
    const Case cases[] = {
        {"a screen name with a blank", "Bobby", ".whois Bob Smith", "[Bob Smith] is [Smithy]"},
        {"other case and blanks", "Bobby", ".whois BOBSM ITH", "[BOBSM ITH] is [Smithy]"},
        {"a substring of an entry", "Bobby", ".whois bob", "[bob] is [BigBob]"},
        {"a doubled blank stays in the reply", "Bobby", ".whois  Bob Smith",
         "[ Bob Smith] is [Smithy]"},
        {"nobody holds it", "Bobby", ".whois Nobody", "Nobody, is not a member."},
        // "\377" is a lone byte 0xFF.
        {"a byte that is not UTF-8", "Bobby", ".whois \377Bob", "\377Bob, is not a member."},
        {"non-member", "Guest", ".whois Bob Smith", ""},
        {"a miss, once per row of the sender", "Twice", ".whois Nobody",
         "Nobody, is not a member.\nNobody, is not a member."},
        {"a hit ends the line", "Twice", ".whois Ranked", "[Ranked] is [Ranked]"},
    };
    for (const Case& c : cases) Check(c);
}

TEST(MemberLookup, Info) {
    // Unlike .whois, .info wants the whole handle, blanks included, and ignores only case:
    // "SMITHY" is found, "Smith" and "Smi thy" are not. A miss is answered for each of the
    // sender's rows, but a hit stops at the first.
    const Case cases[] = {
        {"other case, no website", "Bobby", ".info SMITHY",
         "[SNs: 2][AIMs: 0][Locked: No][Voiced: No][Oped: No]"},
        {"ranks and website", "Bobby", ".info ranked",
         "[SNs: 1][AIMs: 1][Locked: Yes][Voiced: by Smithy][Oped: by InfoBot]"
         "[<a href=\"http://ranked.example/\">WebSite</a>]"},
        {"no such handle", "Bobby", ".info Nobody", "[Nobody, is an invalid handle.]"},
        {"a byte that is not UTF-8", "Bobby", ".info \377Smithy",
         "[\377Smithy, is an invalid handle.]"},
        {"a part of a handle", "Bobby", ".info Smith", "[Smith, is an invalid handle.]"},
        {"blanks inside", "Bobby", ".info Smi thy", "[Smi thy, is an invalid handle.]"},
        {"a doubled blank is part of the handle", "Bobby", ".info  Smithy",
         "[ Smithy, is an invalid handle.]"},
        {"non-member", "Guest", ".info Smithy", ""},
        {"a miss, once per row of the sender", "Twice", ".info Nobody",
         "[Nobody, is an invalid handle.]\n[Nobody, is an invalid handle.]"},
        {"a hit ends the line", "Twice", ".info twin2",
         "[SNs: 1][AIMs: 0][Locked: No][Voiced: No][Oped: No]"},
    };
    for (const Case& c : cases) Check(c);
}

// Two conditions must hold: some handle contains the argument without its blanks, and some handle
// equals the argument with them. "Big Al" alone meets only the second; adding "BigAl" meets the
// first, though it is not the handle that matches.
TEST(MemberLookup, InfoNeedsAHandleThatHoldsTheBlankFreeArgument) {
    Harness h;
    h.AddMember("Big Al", "Al,");
    h.Say("Al", ".info big al");  // no handle contains "bigal"
    h.Edit(0)[kHandle] = "BigAl";
    h.AddMember("Big Al", "Other,");
    h.Say("Al", ".info big al");  // now one does, and the exact handle is found
    EXPECT_EQ(h.Said(),
              "[big al, is an invalid handle.]\n"
              "[SNs: 1][AIMs: 0][Locked: No][Voiced: No][Oped: No]");
}

TEST(MemberLookup, Status) {
    Harness h;
    h.AddMember("Ann", "Ann,Annie,")[kVoiced] = "by Carl";
    h.AddMember("Ben", "Ben,")[kAIMs] = "BenAim,";
    h.AddMember("Carl", "Carl,")[kOP] = "by InfoBot";
    // Ten quotes make the count two digits long.
    for (int i = 0; i < 10; ++i) h.state().List2.Add("quote " + std::to_string(i));
    h.state().List1.Add("troll");
    h.state().List1.Add("spammer");
    h.Say("Ann", ".status");
    // Screen names: two for Ann, one each for Ben and Carl, so 4.
    EXPECT_EQ(h.Said(), "Handles:[3] SNs:[4] AIMs:[1] Voiced:[1] Oped:[1] Quotes:[10] Banned:[2]");
    h.Say("Guest", ".status");
    h.Say("Ann", ".status now");
    // Neither line is answered: Guest is no member, and a word after .status makes it another
    // line.
    EXPECT_EQ(h.Said(), "");
    // Annie now speaks for two rows; the counts are those of the line's own recount.
    h.Edit(1)[kSNs] = "Ben,Annie,";
    // Ben's row now has two names, so the total is 2 + 2 + 1 = 5, and Annie's two rows give the
    // same reply twice.
    h.Say("Annie", " .STATUS ");
    const std::string status =
        "Handles:[3] SNs:[5] AIMs:[1] Voiced:[1] Oped:[1] Quotes:[10] Banned:[2]";
    EXPECT_EQ(h.Said(), status + "\n" + status);
}

TEST(MemberLookup, HelpAnswersAnybody) {
    const struct {
        const char* name;
        const char* sender;
        const char* line;
        bool answered;
    } cases[] = {
        {"a member", "Bobby", ".help", true},
        {"a non-member, named as shown", "Guest Person", ".help", true},
        {"capitals", "Guest", ".HELP", true},
        {"blanks around it", "Guest", "  .help  ", true},
        {"anything after it", "Guest", ".help me", false},
        {"a banned sender", "Troll", ".help", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        AddRegulars(h);
        // Stored in lower case while the sender is "Troll", so the case also shows that a ban
        // ignores case.
        h.state().List1.Add("troll");
        h.Say(c.sender, c.line);
        // The page address is read from the settings, so the expected text follows whatever value
        // is configured.
        const std::string help = "[<a href=\"" + h.settings().Get("commands_page") + "\">" +
                                 c.sender + " click here for list of commands</a>]";
        EXPECT_EQ(h.Said(), c.answered ? help : "");
    }
}

}  // namespace
}  // namespace infobot
