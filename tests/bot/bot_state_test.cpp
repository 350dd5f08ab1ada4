/*
 * Checks that the counters shown in BotState's labels are worked out from the member rows, and
 * which numbered switches a new BotState has on. RecountMembers reads the rows and stores the
 * totals as text, so the tests compare strings.
 */
#include "bot/bot_state.h"

#include <gtest/gtest.h>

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

TEST(RecountMembers, CountsKeysAndRanks) {
    BotState state;
    // Keys are counted by comma-ended name: two in the first row and one in the second make 3. An
    // empty rank cell counts as no rank, just like "No".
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

}  // namespace
}  // namespace infobot
