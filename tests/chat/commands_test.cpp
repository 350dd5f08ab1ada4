/*
 * Holds the command table to the rules that dispatch and the printed lists rely on. The first
 * tests read the rows themselves: their order, and whether the fields of a row fit together. The
 * next ones go through the table and play a line for each row that applies, in a fresh Harness,
 * comparing the room's replies with the texts kept in that row. A new row is therefore tested as
 * soon as it is in the table, provided LineFor can build a line that reaches its checks. The last
 * two read the command list and the switch list as text.
 */
#include "chat/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace infobot {
namespace {

using test_support::Harness;
using test_support::Lines;

// A line that runs the command with an argument that passes every step before its checks.
std::string LineFor(const Command& command) {
    // A whole-line command is compared with the entire line, so an argument would stop it from
    // matching: ".lock" is the command, ".lock now" is not.
    if (command.match == Match::kLine) return "." + std::string(command.name);
    if (command.name == "del") return ".del me";
    if (command.name == "read") return ".read msg";
    return "." + std::string(command.name) + " somebody";
}

TEST(Commands, TheWordsKeepTheirDispatchOrder) {
    // The order the bot has always dispatched in; a new command may go anywhere among them.
    const std::vector<std::string_view> words = {
        "handle",     "del",       "voice",    "devoice",   "op",     "deop",      "msg",
        "msgall",     "ban",       "unban",    "seen",      "whois",  "info",      "read",
        "enter",      "roomenter", "link",     "google",    "yahoo",  "altavista", "ebay",
        "askjeeves",  "addquote",  "allenter", "website",   "addsn",  "pr",        "weather",
        "definition", "synonyms",  "antonyms", "newhandle", "sn",     "horoscope", "remsn",
        "x",          "unx",       "eject",    "addaim",    "remaim", "aim",       "name"};
    const std::vector<std::string_view> lines = {
        "lock",        "unlock", "room arrival", "room departure", "banlist", "quote", "clearban",
        "clearquotes", "status", "help",         "oplist",         "vlist",   "exit"};
    const auto keeps_order = [](std::span<const Command> rows,
                                const std::vector<std::string_view>& order) {
        // Counts how many expected names have turned up so far, in order. Rows that are not the
        // next expected name are passed over, which is what lets a new command stand anywhere.
        // With the order a, b the rows a, x, b take next from 0 to 1 to 2 and pass; the rows b, a
        // stop at 1 and fail, as does a missing name.
        std::size_t next = 0;
        for (const Command& row : rows) {
            // The size test comes first because rows may follow the last expected name, when
            // order[next] would be past the end.
            if (next < order.size() && row.name == order[next]) ++next;
        }
        return next == order.size();
    };
    EXPECT_TRUE(keeps_order(CommandWords(), words));
    EXPECT_TRUE(keeps_order(WholeLineTests(), lines));
}

TEST(Commands, EveryRowIsWholeAndItsChecksHaveWhatTheyNeed) {
    std::set<std::string_view> words;
    for (const Command& command : Commands()) {
        SCOPED_TRACE(std::string(command.name));
        EXPECT_NE(command.handler, nullptr);
        const bool word = command.match == Match::kWord;
        // The words come first, and each once: dispatch takes the first it finds.
        EXPECT_EQ(word, &command < WholeLineTests().data());
        if (word) {
            // The second member of insert's result is false when the name was in the set already,
            // so a repeated word fails here.
            EXPECT_TRUE(words.insert(command.name).second);
        }
        // A switch check or a disabled reply is meaningless without a switch. The refusal test
        // further down also dereferences gate on the strength of kCheckSwitch alone, so this rule
        // has to hold for it.
        if ((command.checks & kCheckSwitch) != 0 || !command.disabled_reply.empty()) {
            EXPECT_TRUE(command.gate.has_value());
        }
        // The check flag and the access value are separate fields of the row; this keeps a command
        // that is limited to the bot's account from being given another access.
        if ((command.checks & kCheckOwnAccount) != 0) {
            EXPECT_EQ(command.access, Access::kOwnAccount);
        }
        if (!command.syntax.empty()) {
            // Position 0 of the syntax is the dot, so for ".handle NAME" the six characters from
            // position 1 must spell "handle".
            EXPECT_EQ(command.syntax.substr(1, command.name.size()), command.name);
            EXPECT_FALSE(command.help.empty());
        }
    }
    EXPECT_EQ(FindCommandWord("weather")->name, "weather");
    EXPECT_EQ(FindCommandWord("lock"), nullptr);  // a whole-line command has no word
    // The lookup is exact about case, while ParseCommandWord keeps the case as typed, so a caller
    // has to lower the word before looking it up.
    EXPECT_EQ(FindCommandWord("Weather"), nullptr);
}

// Every gated command, said by a member with both ranks, answers with its own row's disabled
// reply (or nothing), whether dispatch or the handler checks the switch.
TEST(Commands, EachSwitchedOffCommandAnswersWithItsRowsReply) {
    for (const Command& command : Commands()) {
        if (!command.gate) continue;
        SCOPED_TRACE(std::string(command.name));
        // A new bot for each row keeps the effects of one command, such as a ban or a lock, out of
        // the next one's replies.
        Harness h;
        RowEdit boss = h.AddMember("Boss", "Boss,");
        boss[kVoiced] = "by Owner";
        boss[kOP] = "by Owner";
        h.state().SetCheck(SwitchNumber(*command.gate), false);
        h.Say("Boss", LineFor(command));
        const Lines expected =
            command.disabled_reply.empty() ? Lines{} : Lines{std::string(command.disabled_reply)};
        EXPECT_EQ(h.Replies(), expected);
        h.state().SetCheck(SwitchNumber(*command.gate), true);
        h.Say("Boss", LineFor(command));
        // With the switch on, the test asks only for a different answer. For a row without a
        // disabled reply that means the bot has to say something.
        EXPECT_NE(h.Replies(), expected);
    }
}

// A sender without a row hears the row's refusal; the commands whose refusal comes first
// make it before their switch is looked at.
TEST(Commands, ASenderWithoutARowHearsTheRowsRefusal) {
    for (const Command& command : Commands()) {
        const bool refuses =
            (command.checks & kCheckMember) != 0 || !command.not_member.reply.empty();
        if (!refuses) continue;
        SCOPED_TRACE(std::string(command.name));
        Harness h;
        // Switches are numbered from 1. They are turned on first because .clearban is off at
        // start, and a switched-off command could answer for that reason instead of for the
        // missing row.
        for (int n = 1; n <= kSwitchCount; ++n) h.state().SetCheck(n, true);
        h.Say("Stranger", LineFor(command));
        // The reply is joined straight to the sender's name, so the row's text must bring its own
        // comma and blank, as in "lga, your not a member yet."
        const Lines expected = command.not_member.reply.empty()
                                   ? Lines{}
                                   : Lines{"Stranger" + std::string(command.not_member.reply)};
        EXPECT_EQ(h.Replies(), expected);
        // The second round is for rows with both checks. Getting the same refusal with the switch
        // off shows that membership is looked at before the switch.
        if ((command.checks & kCheckMember) == 0 || (command.checks & kCheckSwitch) == 0) continue;
        h.state().SetCheck(SwitchNumber(*command.gate), false);
        h.Say("Stranger", LineFor(command));
        EXPECT_EQ(h.Replies(), expected);
    }
}

TEST(Commands, OnlyTheBotsOwnAccountIsHeardByItsCommands) {
    for (const Command& command : Commands()) {
        if ((command.checks & kCheckOwnAccount) == 0) continue;
        SCOPED_TRACE(std::string(command.name));
        Harness h;
        // Boss gets operator rank so that the silence below cannot come from a missing rank.
        h.AddMember("Boss", "Boss,")[kOP] = "by Owner";
        h.Enter("somebody");
        // Reading the transcript empties it, so the arrival and any greeting do not count below.
        h.Transcript();
        h.Say("Boss", LineFor(command));
        // Unlike Replies, the transcript holds the sender's own line as well; finding that line
        // alone means the bot stayed silent.
        EXPECT_EQ(h.Transcript(), Lines{"Boss: " + LineFor(command)});
        EXPECT_FALSE(h.ended);
    }
}

TEST(Commands, TheListShowsEveryTypedCommandOnceUnderWhoMayUseIt) {
    const std::string text = CommandsText();
    for (const Command& command : Commands()) {
        if (command.syntax.empty()) continue;
        // The blanks on both sides are part of the search, so a syntax is not found as the
        // beginning of a longer one.
        const std::string line = "  " + std::string(command.syntax) + " ";
        EXPECT_NE(text.find(line), std::string::npos) << command.name;
        // The first and the last place found are the same only when the line occurs once.
        EXPECT_EQ(text.find(line), text.rfind(line)) << command.name;
    }
    EXPECT_LT(text.find("\nAnybody\n"), text.find("  .handle NAME"));
    EXPECT_LT(text.find("\nOperators\n"), text.find("  .clearban"));
    EXPECT_GT(text.find("\nThe bot's own account\n"), text.find("  .clearban"));
    EXPECT_EQ(text.find("room arrival"), std::string::npos);
}

TEST(Commands, TheSwitchListNamesEachSwitchWithTheCommandsItGates) {
    std::vector<std::string> lines;
    std::istringstream text(SwitchesText());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // Has to end the test on failure, since shows takes the line of switch n from index n - 1.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSwitchCount));
    // Compares just the two ends of a line, which leaves the padding between them free to change.
    const auto shows = [&lines](int n, std::string_view start, std::string_view end) {
        const std::string& line = lines[static_cast<std::size_t>(n - 1)];
        return line.starts_with(start) && line.ends_with(end);
    };
    EXPECT_TRUE(shows(8, "   8  all search's ", " .google .yahoo .altavista .ebay .askjeeves"));
    EXPECT_TRUE(shows(12, "  12  .weather ", " .weather"));
    EXPECT_TRUE(shows(17, "  17  .clearban ", " .clearban (off at start)"));
    // Every switch gates something.
    for (int n = 1; n <= kSwitchCount; ++n) {
        bool gates = false;
        for (const Command& command : Commands()) {
            gates = gates || (command.gate && SwitchNumber(*command.gate) == n);
        }
        EXPECT_TRUE(gates) << n;
    }
}

}  // namespace
}  // namespace infobot
