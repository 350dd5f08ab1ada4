// The counters and lookups kept by the index stay what a recount and a scan of the whole
// table give, through long random runs of commands, arrivals, departures, window edits
// and reloads.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;

// Used both as chat senders and as lookup keys. The names differ in case, blanks and a non-ASCII
// letter, so the index must fold them exactly as the scan does.
const std::vector<std::string> kSenders = {"Bob",   "bob smith", "Ann",    "Big Bob",
                                           "B o b", "Éva",       "InfoBot"};

// A table, four lines to a row.
// clang-format off
const std::vector<std::string> kLines = {
    ".handle bob",      ".handle Ann",     ".handle éva",     ".handle bigbob",
    ".addsn Bob Smith", ".addsn big bob",  ".remsn bob",      ".remsn Bob Smith",
    ".addaim bobby",    ".addaim Ann A",   ".remaim bobby",   ".voice ann",
    ".devoice ann",     ".op bob",         ".deop bob",       ".voice bob",
    ".ban big bob",     ".ban ann",        ".unban bigbob",   ".unban ann",
    ".del me",          ".newhandle robert", ".lock",         ".unlock",
    "hello there",      ".seen bob",       ".status",         ".msg bob hi",
    ".read",            ".enter off",      ".enter on",       ".clearban",
};
// clang-format on

void ExpectCountersAsRecounted(Harness& h, const std::string& when) {
    // A fresh state gets a copy of the rows and counts them from nothing, so it shares no running
    // totals with the index under test. The recount leaves its results as label texts, which is
    // why the index's numbers are turned into decimal text before comparing.
    BotState recount;
    recount.lst.Assign(h.state().lst.rows());
    RecountMembers(recount);
    const MemberIndex& index = h.state().index;
    ASSERT_EQ(DecimalText(index.sn_count()), recount.lblSNs) << when;
    ASSERT_EQ(DecimalText(index.aim_count()), recount.lblAIMs) << when;
    ASSERT_EQ(DecimalText(index.voiced_count()), recount.lblVoiced) << when;
    ASSERT_EQ(DecimalText(index.op_count()), recount.lblOp) << when;
    const MemberTable& table = h.state().lst.rows();
    for (const std::string& name : kSenders) {
        // The scan functions walk the table given to them and serve as the reference answer for
        // the index.
        ASSERT_EQ(index.RowsOfSender(name), scan::RowsOfSender(table, name)) << when << " " << name;
        ASSERT_EQ(index.RowByHandle(name), scan::RowByHandle(table, name)) << when << " " << name;
    }
}

TEST(MemberIndexInChat, CountersMatchTheRecountAfterLongRandomRuns) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // Fixed seeds make a failing run repeatable with the same library; the seed and step are
        // part of the failure message.
        std::mt19937 rng(seed);
        const auto below = [&](std::size_t n) {
            // Both bounds are inclusive, hence n - 1. With n = 0 the unsigned subtraction would
            // wrap round, so callers must not pass an empty size.
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
        };
        Harness h;
        // With every switch on, no command is turned away as disabled, so more lines get to change
        // the table.
        for (int box = 1; box <= kSwitchCount; ++box) h.state().SetCheck(box, true);
        for (int step = 0; step < 250; ++step) {
            const std::string& sender = kSenders[below(kSenders.size())];
            std::string what;
            // Draws 0 to 3 each pick one special action and 4 to 7 fall to the default, so about
            // half the steps are chat lines.
            switch (below(8)) {
                case 0:
                    what = sender + " enters";
                    h.Enter(sender);
                    break;
                case 1:
                    what = sender + " leaves";
                    h.Leave(sender);
                    break;
                case 2:
                    // There is no row to draw from an empty table. The continue leaves the whole
                    // step, which is fine since nothing has changed.
                    if (h.state().lst.empty()) continue;
                    what = "window edit";
                    // Text and column are drawn separately, so a screen name cell may get "by
                    // Bob", which has no comma, and a voice cell may get a list of names.
                    h.Edit(below(h.state().lst.size()))[below(2) ? kVoiced : kSNs] =
                        below(2) ? "by Bob" : "Ann,x,";
                    break;
                // The braces limit the scope of the locals; without them the jump to the default
                // label would cross their initialisation and not compile.
                case 3: {
                    what = "reload";
                    MemberTable rows = h.state().lst.rows();
                    std::vector<std::string> banned(h.state().List1.begin(), h.state().List1.end());
                    // Puts back equal rows through a whole-table replacement, after which the
                    // index must still give the same answers as a scan.
                    h.state().lst.Assign(std::move(rows));
                    h.state().List1.Assign(std::move(banned));
                    break;
                }
                default: {
                    const std::string& line = kLines[below(kLines.size())];
                    what = sender + ": " + line;
                    h.Say(sender, line);
                    break;
                }
            }
            // Comparing after each step ties a mismatch to the action that caused it, rather than
            // to the end of the run.
            ExpectCountersAsRecounted(
                h, "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + what);
            // An ASSERT inside the helper returns only from the helper, so the test has to stop
            // itself here or it would go on with a broken index.
            if (::testing::Test::HasFatalFailure()) return;
        }
        // What a line shows is what the recount of the table gives.
        h.Say("Ann", "one more line");
        // The loop compared the index's own counts; this compares the label texts that the chat
        // line refreshed in the state.
        BotState recount;
        recount.lst.Assign(h.state().lst.rows());
        RecountMembers(recount);
        EXPECT_EQ(h.state().lblSNs, recount.lblSNs);
        EXPECT_EQ(h.state().lblAIMs, recount.lblAIMs);
        EXPECT_EQ(h.state().lblVoiced, recount.lblVoiced);
        EXPECT_EQ(h.state().lblOp, recount.lblOp);
    }
}

}  // namespace
}  // namespace infobot
