/*
 * Tests the quote commands: .addquote stores a text under the sender's handle, .quote picks one at
 * random and .clearquotes empties the list. Each test sets up members and the quote list, speaks
 * as one of them, then compares the replies and the list. Draws come from the harness's randoms
 * queue, so picks are predictable and leftover draws show that none was made. Switches 9 and 18
 * govern adding and clearing; the first is on at start and the second off.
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

// Ann is voiced, Boss an operator, Bob has neither rank.
void AddMembers(Harness& h) {
    h.AddMember("Ann", "Ann,")[kVoiced] = "by Boss";
    h.AddMember("Boss", "Boss,")[kOP] = "by Owner";
    h.AddMember("Bob", "Bob,");
}

TEST(Quotes, AddQuoteStoresTheHandleAndTheTextAtTheSortedPlace) {
    Harness h;
    AddMembers(h);
    // Added in reverse order, so the result below depends on the list sorting itself.
    h.state().List2.Add("[Zed] last");
    h.state().List2.Add("[Abe] first");
    h.Say("Ann", ".addquote Life is short");
    h.Say("Ann", ".addquote Life is short");  // a duplicate is dropped again
    // The first blank ends the command word and the second belongs to the argument, so the entry
    // has two blanks after "[Boss]".
    h.Say("Boss", ".ADDQUOTE  two blanks");   // the argument keeps its leading blank
    EXPECT_EQ(h.Replies(),
              (Lines{"[Ann] quote added.", "[Ann] quote added.", "[Boss] quote added."}));
    // Three additions were confirmed but only two entries are new: the duplicate gets the usual
    // reply and leaves no second copy.
    EXPECT_EQ(h.state().List2.entries(),
              (Entries{"[Abe] first", "[Ann] Life is short", "[Boss]  two blanks", "[Zed] last"}));
}

TEST(Quotes, AddQuoteIsSilentWithoutRank) {
    struct Case {
        const char* name;
        const char* sender;
        const char* line;
        bool switched_off;
        // Rank is tested before the switch, so Bob hears nothing even when the command is off;
        // only a sender with rank is told it is disabled.
        Lines replies;
    } const cases[] = {
        {"no rank", "Bob", ".addquote hello", false, {}},
        {"no rank, switch off", "Bob", ".addquote hello", true, {}},
        {"non-member", "Guest", ".addquote hello", false, {}},
        {"no argument is no command", "Ann", ".addquote", false, {}},
        {"switched off",
         "Ann",
         ".addquote hello",
         true,
         {"Sorry but \".addquote\" has been disabled."}},
    };
    for (const Case& c : cases) {
        Harness h;
        AddMembers(h);
        if (c.switched_off) h.state().SetCheck(9, false);
        h.Say(c.sender, c.line);
        EXPECT_EQ(h.Replies(), c.replies) << c.name;
        EXPECT_TRUE(h.state().List2.empty()) << c.name;
    }
}

// The rank tests look at the length of the cells, in characters, not at their value.
TEST(Quotes, RankTestsMeasureTheCells) {
    // A cell of exactly two characters counts as no rank, whatever it says: "no" and "ab" are
    // refused, while an empty cell or "Yes" passes. "\xc3\xa9" is two bytes but one character, so
    // it passes. For .addquote either cell is enough; .clearquotes looks at the operator cell
    // alone.
    struct Case {
        const char* name;
        const char* line;
        const char* voiced;  // Bob's cells
        const char* op;
        Lines replies;
    } const cases[] = {
        {"addquote, voice two letters", ".addquote hi", "no", "No", {}},
        {"addquote, voice empty", ".addquote hi", "", "No", {"[Bob] quote added."}},
        {"addquote, voice one character", ".addquote hi", "\xc3\xa9", "No", {"[Bob] quote added."}},
        {"addquote, operator only", ".addquote hi", "No", "Yes", {"[Bob] quote added."}},
        {"clearquotes, two letters", ".clearquotes", "No", "ab", {"Access Denied"}},
        {"clearquotes, empty", ".clearquotes", "No", "", {"Quotes list has been cleared."}},
        {"clearquotes, voiced only", ".clearquotes", "by Boss", "No", {"Access Denied"}},
    };
    for (const Case& c : cases) {
        Harness h;
        AddMembers(h);
        // Needed by the .clearquotes cases: with the switch off, a sender with rank would get the
        // disabled reply instead.
        h.state().SetCheck(18, true);
        // Row 2 is Bob, by the order in which AddMembers adds them.
        RowEdit bob = h.Edit(2);
        bob[kVoiced] = c.voiced;
        bob[kOP] = c.op;
        h.Say("Bob", c.line);
        EXPECT_EQ(h.Replies(), c.replies) << c.name;
    }
}

TEST(Quotes, QuotePicksWithTheInjectedGenerator) {
    Harness h;
    AddMembers(h);
    for (const char* quote : {"[a] one", "[b] two", "[c] three"}) h.state().List2.Add(quote);
    // The last two draws lie outside [0, 1) and still give a position in the list.
    h.randoms = {0.0, 0.34, 0.9999999999999999, 1.0, -0.5};
    // The position is the draw times the list size, rounded down and held within the list. With
    // three quotes, 0.34 gives 1.02 and so position 1; 1.0 gives 3 and is held to 2; -0.5 is held
    // to 0.
    for (const char* line : {".quote", ".QUOTE", " .quote ", ".quote", ".quote"})
        h.Say("Bob", line);
    EXPECT_EQ(h.Replies(), (Lines{"[a] one", "[b] two", "[c] three", "[c] three", "[a] one"}));

    // One draw is queued as a marker. Neither the line with an extra word nor the one from a
    // non-member may use it up.
    h.randoms = {0.5};
    h.Say("Bob", ".quote please");
    h.Say("Guest", ".quote");
    EXPECT_TRUE(h.Replies().empty());
    EXPECT_EQ(h.randoms.size(), 1u) << "nothing is drawn for a non-member";
}

TEST(Quotes, QuoteRunsForEveryRowOfTheSender) {
    Harness h;
    h.AddMember("Ann", "Ann,");
    h.AddMember("Ann2", "ANN,");
    for (const char* quote : {"[a] one", "[b] two"}) h.state().List2.Add(quote);
    // Each row takes its own draw, in row order: 0.9 times 2 is 1.8, position 1, then 0.1 times 2
    // is 0.2, position 0.
    h.randoms = {0.9, 0.1};
    h.Say("Ann", ".quote");
    EXPECT_EQ(h.Replies(), (Lines{"[b] two", "[a] one"}));
}

TEST(Quotes, QuoteFromAnEmptyListSendsTheEmptyText) {
    Harness h;
    AddMembers(h);
    h.randoms = {0.7};
    h.Say("Bob", ".quote");
    // The draw is used even though there is nothing to pick from.
    EXPECT_TRUE(h.randoms.empty());
    EXPECT_TRUE(h.Replies().empty()) << "the client sends no empty line";
    EXPECT_TRUE(h.log.empty());
}

TEST(Quotes, ClearQuotesNeedsAnOperatorAndTheSwitch) {
    Harness h;
    AddMembers(h);
    h.state().List2.Add("[Ann] keep");
    h.Say("Ann", ".clearquotes");
    h.Say("Boss", ".clearquotes");  // unticked at start
    h.Say("Guest", ".clearquotes");
    // Ann is refused for her rank although the switch is off too, so rank comes first here as
    // well. Guest gets no reply at all.
    EXPECT_EQ(h.Replies(),
              (Lines{"Access Denied", "Sorry but \".clearquote\" has been disabled."}));
    EXPECT_EQ(h.state().List2.size(), 1u);

    // With the switch on, rank alone decides: Bob is still refused and Boss empties the list.
    h.state().SetCheck(18, true);
    h.Say("Bob", ".clearquotes");
    h.Say("Boss", ".ClearQuotes");
    EXPECT_EQ(h.Replies(), (Lines{"Access Denied", "Quotes list has been cleared."}));
    EXPECT_TRUE(h.state().List2.empty());
}

}  // namespace
}  // namespace infobot
