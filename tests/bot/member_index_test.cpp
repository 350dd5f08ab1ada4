/*
 * Applies random edits to the member table and ban list of a BotState and, after each one,
 * compares the answers of its index with full scans and with a recount from scratch. Fuzz draws
 * the edits and their texts from small pools, so equal and nearly equal names keep meeting. The
 * edits go through state.lst and state.List1 and the test does not tell the index about them, so a
 * change that fails to reach it shows up at the step that made it.
 */
#include "bot/member_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bot/bot_state.h"
#include "common/text.h"
#include "support/printers.h"

namespace infobot {
namespace {

// Names that meet each other under the lookup rules: case, blanks, a key inside another,
// a list without its last comma, entries of nothing but blanks, non-ASCII letters.
const std::vector<std::string> kNames = {"Bob",  "bob", "B o b", "BigBob", "bob2", "Ann",
                                         "ann ", "Éva", "éVA",   "",       " ",    "x"};

const std::vector<std::string> kLists = {
    "",     "Bob,",       "bob,Bob,", "BigBob,", "B o b,bob2,", "Ann,Éva,",   "bob",
    " , ,", "ann,x,BOB,", ",,",       "éva,Bob", "x,",          "BIGBOB,ann,"};

const std::vector<std::string> kRanks = {"No", "", "by Op", "by", "yes", "Éé"};

struct Fuzz {
    std::mt19937 rng;
    explicit Fuzz(unsigned seed) : rng(seed) {}

    // n must be at least 1: with 0, n - 1 wraps to the largest size_t, so callers test for an
    // empty table or list first. The distribution's algorithm is left to the standard library, so
    // a seed is sure to repeat its steps only with the same library.
    std::size_t Below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    }
    const std::string& Pick(const std::vector<std::string>& from) {
        return from[Below(from.size())];
    }

    MemberRow Row() {
        MemberRow row;
        row[kHandle] = Pick(kNames);
        row[kSNs] = Pick(kLists);
        row[kAIMs] = Pick(kLists);
        row[kVoiced] = Pick(kRanks);
        row[kOP] = Pick(kRanks);
        return row;
    }

    std::string ValueFor(Column column) {
        switch (column) {
            case kHandle:
                return Pick(kNames);
            case kSNs:
            case kAIMs:
                return Pick(kLists);
            case kVoiced:
            case kOP:
                return Pick(kRanks);
            default:
                return Pick(kNames);
        }
    }
};

// A table of as many rows as state holds, with the same cells, that the index knows nothing of.
MemberTable Copy(const BotState& state) { return state.lst.rows(); }

// The recount runs in a second BotState filled with the same rows, so the labels of the state
// under test stay untouched.
void ExpectAgrees(BotState& state, const std::string& when) {
    const MemberIndex& index = state.index;
    BotState recount;
    recount.lst.Assign(Copy(state));
    RecountMembers(recount);
    EXPECT_EQ(DecimalText(index.sn_count()), recount.lblSNs) << when;
    EXPECT_EQ(DecimalText(index.aim_count()), recount.lblAIMs) << when;
    EXPECT_EQ(DecimalText(index.voiced_count()), recount.lblVoiced) << when;
    EXPECT_EQ(DecimalText(index.op_count()), recount.lblOp) << when;

    const MemberTable& table = state.lst.rows();
    for (const std::string& name : kNames) {
        EXPECT_EQ(index.RowsOfSender(name), scan::RowsOfSender(table, name)) << when << " " << name;
        // The start also takes the value table.size(), one past the last row, so a search with
        // nothing left to look at is compared too. For an empty table it is the only start tried.
        for (std::size_t from = 0; from <= table.size(); ++from) {
            ASSERT_EQ(index.FirstRowOfSender(name, from), scan::FirstRowOfSender(table, name, from))
                << when << " " << name << " from " << from;
        }
        EXPECT_EQ(index.RowByHandle(name), scan::RowByHandle(table, name)) << when << " " << name;

        bool by_key = false;
        bool by_handle = false;
        for (const std::string& entry : state.List1) {
            // The length test counts the entry with its blanks but the name without them: "B o b"
            // counts as 3 bytes, so the entry "bob" is long enough. Handles, below, are compared
            // with blanks in place, so "ann " and "Ann" stay apart.
            by_key = by_key || (entry.size() >= StripSpaces(name).size() &&
                                ScreenNameKey(entry) == ScreenNameKey(name));
            by_handle = by_handle || LCase(entry) == LCase(name);
        }
        EXPECT_EQ(index.BannedByScreenName(name), by_key) << when << " " << name;
        EXPECT_EQ(index.BannedByHandle(name), by_handle) << when << " " << name;
    }
}

TEST(MemberIndex, AgreesWithTheScansAndTheRecountThroughEveryKindOfChange) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Fuzz fuzz(seed);
        BotState state;
        for (int step = 0; step < 300; ++step) {
            const std::size_t rows = state.lst.size();
            std::string what;
            // Ten equal chances: two append, three set a cell, and one each goes to erase, reload,
            // ban, unban and the list sweep.
            switch (fuzz.Below(10)) {
                case 0:
                case 1:
                    what = "append";
                    state.lst.Append(fuzz.Row());
                    break;
                case 2:
                case 3:
                case 4: {
                    what = "set cell";
                    const auto column = static_cast<Column>(fuzz.Below(kColumnCount));
                    // With no rows the call still goes out with row 0, which does not exist, so an
                    // edit of a missing row is covered; the erase below does the same.
                    state.lst.SetCell(rows ? fuzz.Below(rows) : 0, column, fuzz.ValueFor(column));
                    break;
                }
                case 5:
                    what = "erase";
                    state.lst.Erase(rows ? fuzz.Below(rows) : 0);
                    break;
                case 6: {
                    what = "reload";
                    MemberTable table;
                    for (std::size_t n = fuzz.Below(8); n > 0; --n) table.push_back(fuzz.Row());
                    state.lst.Assign(std::move(table));
                    break;
                }
                case 7:
                    what = "ban";
                    state.List1.Add(fuzz.Pick(kNames));
                    break;
                case 8:
                    what = "unban";
                    if (!state.List1.empty()) state.List1.RemoveAt(fuzz.Below(state.List1.size()));
                    break;
                default:
                    what = "list sweep";
                    switch (fuzz.Below(3)) {
                        case 0:
                            state.List1.Clear();
                            break;
                        case 1:
                            state.List1.RemoveDuplicates();
                            break;
                        default:
                            state.List1.Assign({fuzz.Pick(kNames), fuzz.Pick(kNames)});
                            break;
                    }
                    break;
            }
            ExpectAgrees(state, "seed " + std::to_string(seed) + " step " + std::to_string(step) +
                                    " after " + what);
            // A failed ASSERT in ExpectAgrees leaves only that function, so the loop has to look
            // for failures itself. Stopping here keeps the first bad step from being buried under
            // later ones.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace infobot
