#include "bot/bot_state.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "bot/clock.h"
#include "support/row_edit.h"

namespace infobot {
namespace {

MemberRow Row(std::string handle, std::string sns, std::string voiced = "No",
              std::string op = "No") {
    MemberRow row;
    row[kHandle] = std::move(handle);
    row[kSNs] = std::move(sns);
    row[kVoiced] = std::move(voiced);
    row[kOP] = std::move(op);
    return row;
}

TEST(MemberLookup, BySenderComparesWholeEntriesWithoutCaseOrBlanks) {
    const MemberTable table = {Row("big", "BigBob,"), Row("smith", "BobSmith,bob2,")};
    struct Case {
        const char* sender;
        std::optional<std::size_t> row;
    } const cases[] = {
        {"Bob", std::nullopt},  // "bob" is only the tail of the entry "BigBob"
        {"bob smith", 1},       // blanks removed, case ignored
        {"BOB2", 1},           {"bob3", std::nullopt},
        {"Big", std::nullopt},  // "big," is not there
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstRowOfSender(table, c.sender), c.row) << c.sender;
    }
    EXPECT_EQ(RowsOfSender(table, "bob"), (std::vector<std::size_t>{}));
    EXPECT_EQ(RowsOfSender(table, "Bob Smith"), (std::vector<std::size_t>{1}));
}

TEST(MemberLookup, SenderKeyEntries) {
    struct Case {
        const char* list;
        const char* sender;
        bool belongs;
    } const cases[] = {
        {"Olga,", "lga", false},           // a suffix
        {"Olga,", "Olg", false},           // a prefix
        {"Olga,", "olga", true},           // case ignored
        {"Ann,Olga,", "OLGA", true},       // a later entry
        {"Olga,Ann,", "ann", true},        // the last entry
        {"Bob Smith,", "BobSmith", true},  // blanks in the cell are removed too
        {"BobSmith,", " Bob  Smith ", true},
        {"Olga", "Olga", false},  // text after the last comma is no entry
        {"Olga,,", "", false},    // an empty name belongs nowhere
        {",", "  ", false},
        {"", "Olga", false},
        {"Ölga,", "öLGA", true},  // beyond ASCII
        {"Ölga,", "lga", false},
        {"Ö lga,x,", "ölga", true},
    };
    for (const Case& c : cases) {
        MemberRow row;
        row[kSNs] = c.list;
        EXPECT_EQ(SenderKey(c.sender).Matches(row), c.belongs) << c.list << " / " << c.sender;
    }
}

TEST(MemberLookup, ByHandleIsWholeAndCaseFree) {
    const MemberTable table = {Row("Big Bob", "a,"), Row("Bob", "b,"), Row("bob", "c,")};
    EXPECT_EQ(RowByHandle(table, "BOB"), 1u);
    EXPECT_EQ(RowByHandle(table, "big bob"), 0u);
    EXPECT_EQ(RowByHandle(table, "BigBob"), std::nullopt);
    EXPECT_EQ(RowByHandle(MemberTable{Row("", "")}, ""), 0u);
}

TEST(MemberRow, EachCellKeepsItsTextWhateverTheOthersHold) {
    const struct Case {
        Column column;
        std::string text;
    } cases[] = {
        {kHandle, "Bob"},
        {kMSG5, std::string(300, 'x')},  // a length past one length byte
        {kSeen, ""},
        {kSNs, std::string("a\0b,", 4)},
        {kMSG1, std::string(128, 'y')},
        {kURL, std::string(20000, 'z')},  // past two length bytes
        {kHandle, "Robert"},              // set again, longer
    };
    MemberRow row;
    std::array<std::string, kColumnCount> expected;
    for (const Case& c : cases) {
        row[c.column] = c.text;
        expected[c.column] = c.text;
        std::size_t column = 0;
        for (const std::string_view cell : row.cells) {
            EXPECT_EQ(cell, expected[column]) << "column " << column << " after " << c.column;
            ++column;
        }
        EXPECT_EQ(column, std::size_t{kColumnCount});
    }
    // A cell set from another cell of the same row, and a copy that stays as it was.
    row[kAIMs] = row[kMSG5];
    const MemberRow copy = row;
    row[kAIMs] += "!";
    EXPECT_EQ(copy[kAIMs], std::string(300, 'x'));
    EXPECT_EQ(row[kAIMs], std::string(300, 'x') + "!");
    EXPECT_NE(copy, row);
    // A row whose cells are all emptied again equals a new one.
    for (std::size_t c = 0; c < kColumnCount; ++c) row.cells[c] = "";
    EXPECT_EQ(row, MemberRow{});
}

TEST(RecountMembers, CountsKeysAndRanks) {
    BotState state;
    state.lst.Assign({Row("a", "one,two,", "by Op", "No"), Row("b", "three,", "", "by Op"),
                      Row("c", "", "No", "")});
    EditRow(state.lst, 0)[kAIMs] = "aim1,";
    RecountMembers(state);
    EXPECT_EQ(state.lblSNs, "3");
    EXPECT_EQ(state.lblAIMs, "1");
    EXPECT_EQ(state.lblVoiced, "1");
    EXPECT_EQ(state.lblOp, "1");
}

TEST(BotState, StartsWithSwitches2And6And17And18OffAndTheRestOn) {
    const BotState state;
    for (int n = 1; n <= kSwitchCount; ++n) {
        const bool off_at_start = n == 2 || n == 6 || n == 17 || n == 18;
        EXPECT_EQ(state.Check(n), !off_at_start) << "Check" << n;
    }
    EXPECT_FALSE(state.Check(0));
    EXPECT_FALSE(state.Check(22));
    EXPECT_EQ(state.lblEnter, "On");
    EXPECT_EQ(state.lblSNs, "0");
}

TEST(SortedList, KeepsCaseFreeOrderAndDropsNeighbouringTwins) {
    SortedList list;
    for (const char* entry : {"zorv", "Bob", "alice", "bob", "Carol", "bob"}) list.Add(entry);
    EXPECT_EQ(list.entries(),
              (std::vector<std::string>{"alice", "Bob", "bob", "bob", "Carol", "zorv"}));
    EXPECT_EQ(list.RemoveDuplicates(), 1u);
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"alice", "Bob", "bob", "Carol", "zorv"}));
    SortedList anns;
    for (const char* entry : {"Ann", "Ann", "Ann"}) anns.Add(entry);
    EXPECT_EQ(anns.RemoveDuplicates(), 2u);
    EXPECT_EQ(anns.entries(), (std::vector<std::string>{"Ann"}));
    SortedList lives;
    for (const char* entry : {"[Ann] life", "[Ann] Life", "[Ann] life"}) lives.Add(entry);
    EXPECT_EQ(lives.RemoveDuplicates(), 1u);
    SortedList one;
    one.Add("x");
    EXPECT_EQ(one.RemoveDuplicates(), 0u);
    list.RemoveAt(99);
    list.RemoveAt(0);
    EXPECT_EQ(list[0], "Bob");
}

TEST(DateText, WritesAndReadsTheOneFixedForm) {
    struct Case {
        DateTime t;
        const char* text;
    } const cases[] = {
        {{2003, 12, 14, 21, 5, 7}, "12/14/2003 9:05:07 PM"},
        {{2004, 1, 2, 0, 0, 0}, "1/2/2004 12:00:00 AM"},
        {{2004, 1, 2, 12, 30, 59}, "1/2/2004 12:30:59 PM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(c.t), c.text);
        DateTime back;
        ASSERT_TRUE(ParseDateTime(c.text, back)) << c.text;
        EXPECT_EQ(back, c.t);
    }
    DateTime ignored;
    for (const char* bad : {"", "13/1/2003 1:00:00 PM", "2/30/2003 1:00:00 PM", "1/1/2003 1:00:00",
                            "1/1/2003 13:00:00 PM", "x"}) {
        EXPECT_FALSE(ParseDateTime(bad, ignored)) << bad;
    }
}

TEST(DateText, SerialSecondsRoundTrip) {
    const DateTime t{2000, 2, 29, 23, 59, 59};
    EXPECT_EQ(FromSerialSeconds(SerialSeconds(t)), t);
    EXPECT_EQ(SerialSeconds({1970, 1, 2, 0, 0, 0}), 86400);
}

}  // namespace
}  // namespace infobot
