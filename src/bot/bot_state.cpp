/*
 * Ties the member index to the lists' change notices, holds the switch boxes, and fills the
 * counter labels by a recount or from the index's running totals.
 */
#include "bot/bot_state.h"

#include <algorithm>

#include "common/text.h"

namespace infobot {

BotState::BotState() {
    observers.Add(&index);
    lst.set_index(&index);
    ResetChecks();
}

// Slot 0 is never used; a number outside 1 to kSwitchCount reads as unticked.
bool BotState::Check(int n) const {
    return n >= 1 && n <= kSwitchCount && checks_[static_cast<std::size_t>(n)];
}

void BotState::SetCheck(int n, bool ticked) {
    if (n >= 1 && n <= kSwitchCount) checks_[static_cast<std::size_t>(n)] = ticked;
}

void BotState::ResetChecks() {
    for (int n = 1; n <= kSwitchCount; ++n)
        SetCheck(n, kSwitches[static_cast<std::size_t>(n)].ticked_at_start);
}

// Duplicates and out-of-range numbers in ticked have no effect, since the loop walks the boxes.
void BotState::SetChecks(const std::vector<int>& ticked) {
    for (int n = 1; n <= kSwitchCount; ++n)
        SetCheck(n, std::find(ticked.begin(), ticked.end(), n) != ticked.end());
}

void RecountMembers(BotState& state) {
    // The joined lists' CountFields is their number of commas, so count those per cell.
    long long sns = 0;
    long long aims = 0;
    long long voiced = 0;
    long long oped = 0;
    for (const MemberRow& row : state.lst) {
        // A cell "ann,bob," adds 2; "ann" adds 0.
        sns += std::count(row[kSNs].begin(), row[kSNs].end(), ',');
        aims += std::count(row[kAIMs].begin(), row[kAIMs].end(), ',');
        // Adds one per row, when the cell has three or more characters.
        if (CharCount(row[kVoiced]) > 2) ++voiced;
        if (CharCount(row[kOP]) > 2) ++oped;
    }
    state.lblSNs = DecimalText(sns);
    state.lblAIMs = DecimalText(aims);
    state.lblVoiced = DecimalText(voiced);
    state.lblOp = DecimalText(oped);
}

// Right only while the index has been told of each change to the rows.
void ShowCounters(BotState& state) {
    state.lblSNs = DecimalText(state.index.sn_count());
    state.lblAIMs = DecimalText(state.index.aim_count());
    state.lblVoiced = DecimalText(state.index.voiced_count());
    state.lblOp = DecimalText(state.index.op_count());
}

}  // namespace infobot
