#include "bot/member_table.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/printers.h"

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
        EXPECT_EQ(scan::FirstRowOfSender(table, c.sender), c.row) << c.sender;
    }
    EXPECT_EQ(scan::RowsOfSender(table, "bob"), (std::vector<std::size_t>{}));
    EXPECT_EQ(scan::RowsOfSender(table, "Bob Smith"), (std::vector<std::size_t>{1}));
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
    EXPECT_EQ(scan::RowByHandle(table, "BOB"), 1u);
    EXPECT_EQ(scan::RowByHandle(table, "big bob"), 0u);
    EXPECT_EQ(scan::RowByHandle(table, "BigBob"), std::nullopt);
    EXPECT_EQ(scan::RowByHandle(MemberTable{Row("", "")}, ""), 0u);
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

}  // namespace
}  // namespace infobot
