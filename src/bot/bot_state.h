#pragma once

// Everything the bot's window holds: the member table, the banned and quotes lists, the
// counters, the room-wide greeting switch and the 21 command switches.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "bot/member_index.h"
#include "bot/member_list.h"
#include "bot/member_table.h"
#include "bot/sorted_list.h"
#include "bot/state_observer.h"
#include "bot/switches.h"

namespace infobot {

struct BotState {
    BotState();
    BotState(const BotState&) = delete;
    BotState& operator=(const BotState&) = delete;

    // Told of every change to lst, List1 and List2. Declared first: the lists point at it.
    StateObservers observers;

    MemberList lst{&observers};
    SortedList List1{&observers, ListId::kBanned};  // banned
    SortedList List2{&observers, ListId::kQuotes};  // quotes
    // The counters and the lookups' indexes, kept up to date on every change.
    MemberIndex index{lst.rows(), List1};

    std::string lblSNs = "0";
    std::string lblAIMs = "0";
    std::string lblVoiced = "0";
    std::string lblOp = "0";
    std::string lblEnter = "On";

    // Returns whether box CheckN (1 to 21) is ticked: the window's and the console's view.
    bool Check(int n) const;
    // Returns whether a switch is ticked: the commands' view.
    bool Enabled(Switch s) const { return Check(SwitchNumber(s)); }
    void SetCheck(int n, bool ticked);
    // Ticks every box as at start.
    void ResetChecks();
    // Ticks the boxes numbered in ticked and clears the others (the settings' switches).
    void SetChecks(const std::vector<int>& ticked);

private:
    std::array<bool, kSwitchCount + 1> checks_{};
};

// Recomputes lblSNs, lblAIMs, lblVoiced and lblOp from the member table.
void RecountMembers(BotState& state);

// Sets lblSNs, lblAIMs, lblVoiced and lblOp to what RecountMembers would, from the counters
// the index keeps, without walking the table.
void ShowCounters(BotState& state);

}  // namespace infobot
