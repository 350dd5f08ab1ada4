/*
 * Keeps the bot's commands in one constant table and serves both dispatch and the printed lists
 * from it. The table has two parts that meet at kWordCount: rows found by exact name through
 * FindCommandWord, then rows that MatchesWholeLine tests against the full line. A row's position
 * therefore decides how it is reached as well as when it is tried. CommandsText and SwitchesText
 * walk the same rows, so an edit to a row's syntax, help, access or gate shows in the lists
 * without further work.
 */
#include "chat/commands.h"

#include <algorithm>
#include <array>
#include <vector>

#include "chat/handlers.h"
#include "common/room_notice.h"
#include "common/text.h"

namespace infobot {
namespace {

// The number of Match::kWord rows at the head of kCommands: 42 of its 55 rows, with 13 whole-line
// tests after them. Adding or removing a word row means changing this and the array size together.
// If it is too low, the last word row lands among the whole-line tests, where MatchesWholeLine
// turns it down; if it is too high, "lock" becomes a command word and a bare ".lock" no longer
// reaches it. In the table, a gate without kCheckSwitch means that dispatch calls the handler
// without having tested the switch.
constexpr std::size_t kWordCount = 42;

// clang-format off
constexpr std::array<Command, 55> kCommands = {{
    // The command words, in dispatch order.
    {.name = "handle", .match = Match::kWord, .syntax = ".handle NAME",
     .help = "register NAME as your handle (or link this screen name to it)",
     .access = Access::kAnyone, .gate = Switch::kHandle,
     .disabled_reply = "Sorry but we are not accepting any new members at this time.",
     .checks = kCheckSwitch, .handler = CmdHandle},
    {.name = "del", .match = Match::kWord, .syntax = ".del me",
     .help = "remove your registration", .access = Access::kMember, .gate = Switch::kDel,
     .disabled_reply = "Sorry but \".del me\" has been disabled.",
     .not_member = {", your not a member"}, .handler = CmdDel},
    {.name = "voice", .match = Match::kWord, .syntax = ".voice HANDLE", .help = "give voice",
     .access = Access::kOperator, .gate = Switch::kVoice,
     .disabled_reply = "Sorry but \".voice\" has been disabled.",
     .not_member = {", register a handle first."}, .checks = kCheckMember, .handler = CmdVoice},
    {.name = "devoice", .match = Match::kWord, .syntax = ".devoice HANDLE", .help = "take voice",
     .access = Access::kOperator, .gate = Switch::kVoice,
     .disabled_reply = "Sorry but \".voice\" has been disabled.", .handler = CmdDevoice},
    {.name = "op", .match = Match::kWord, .syntax = ".op HANDLE", .help = "give operator rank",
     .access = Access::kOperator, .gate = Switch::kOp,
     .disabled_reply = "Sorry but \".op\" has been disabled.", .handler = CmdOp},
    {.name = "deop", .match = Match::kWord, .syntax = ".deop HANDLE",
     .help = "take operator rank", .access = Access::kOperator, .gate = Switch::kOp,
     .disabled_reply = "Sorry but \".op\" has been disabled.", .handler = CmdDeop},
    {.name = "msg", .match = Match::kWord, .syntax = ".msg HANDLE, TEXT",
     .help = "leave a message for a member (five slots each)", .access = Access::kMember,
     .gate = Switch::kMsg, .disabled_reply = "Sorry but \"messages\" have been disabled.",
     .checks = kCheckMember | kCheckSwitch, .handler = CmdMsg},
    {.name = "msgall", .match = Match::kWord, .syntax = ".msgall TEXT",
     .help = "a message to every member", .access = Access::kOperator, .gate = Switch::kMsgAll,
     .handler = CmdMsgAll},
    {.name = "ban", .match = Match::kWord, .syntax = ".ban NAME",
     .help = "ban a screen name or handle", .access = Access::kVoiced, .gate = Switch::kBan,
     .disabled_reply = "Sorry but \".ban\" has been disabled.", .handler = CmdBan},
    {.name = "unban", .match = Match::kWord, .syntax = ".unban NAME",
     .help = "lift a ban", .access = Access::kVoiced, .gate = Switch::kBan,
     .disabled_reply = "Sorry but \".unban\" has been disabled.", .handler = CmdUnban},
    {.name = "seen", .match = Match::kWord, .syntax = ".seen HANDLE",
     .help = "when and where a member was last seen", .access = Access::kMember,
     .handler = CmdSeen},
    {.name = "whois", .match = Match::kWord, .syntax = ".whois SCREEN NAME",
     .help = "whose screen name it is", .access = Access::kMember, .handler = CmdWhois},
    {.name = "info", .match = Match::kWord, .syntax = ".info HANDLE",
     .help = "what the registry holds about a member", .access = Access::kMember,
     .handler = CmdInfo},
    {.name = "read", .match = Match::kWord, .syntax = ".read msg",
     .help = "play your messages now", .access = Access::kMember,
     .not_member = {", your not a member yet."}, .handler = CmdRead},
    {.name = "enter", .match = Match::kWord, .syntax = ".enter on|off",
     .help = "greet you (and play your messages) when you enter", .access = Access::kMember,
     .not_member = {", register a handle first.", Flow::kEndLine}, .checks = kCheckMember,
     .handler = CmdEnter},
    {.name = "roomenter", .match = Match::kWord, .syntax = ".roomenter on|off",
     .help = "greetings for the whole room", .access = Access::kOperator,
     .not_member = {", Access Denied", Flow::kEndLine}, .checks = kCheckMember,
     .handler = CmdRoomEnter},
    {.name = "link", .match = Match::kWord, .syntax = ".link ADDRESS",
     .help = "a link to an address", .access = Access::kMember, .gate = Switch::kLink,
     .disabled_reply = "Sorry but \".link\" has been disabled.", .checks = kCheckSwitch,
     .handler = CmdLink},
    {.name = "google", .match = Match::kWord, .syntax = ".google WORDS",
     .help = "a search link", .access = Access::kMember, .gate = Switch::kSearches,
     .disabled_reply = "Sorry but \".google\" has been disabled.", .checks = kCheckSwitch,
     .handler = CmdGoogle},
    {.name = "yahoo", .match = Match::kWord, .syntax = ".yahoo WORDS",
     .help = "a search link", .access = Access::kMember, .gate = Switch::kSearches,
     .disabled_reply = "Sorry but \".yahoo\" has been disabled.", .checks = kCheckSwitch,
     .handler = CmdYahoo},
    {.name = "altavista", .match = Match::kWord, .syntax = ".altavista WORDS",
     .help = "a search link", .access = Access::kMember, .gate = Switch::kSearches,
     .disabled_reply = "Sorry but \".altavista\" has been disabled.", .checks = kCheckSwitch,
     .handler = CmdAltavista},
    {.name = "ebay", .match = Match::kWord, .syntax = ".ebay WORDS",
     .help = "an auction search link", .access = Access::kMember, .gate = Switch::kSearches,
     .disabled_reply = "Sorry but \".ebay\" has been disabled.", .checks = kCheckSwitch,
     .handler = CmdEbay},
    {.name = "askjeeves", .match = Match::kWord, .syntax = ".askjeeves WORDS",
     .help = "a search link", .access = Access::kMember, .gate = Switch::kSearches,
     .disabled_reply = "Sorry but \".askjeeves\" has been disabled.", .checks = kCheckSwitch,
     .handler = CmdAskjeeves},
    {.name = "addquote", .match = Match::kWord, .syntax = ".addquote TEXT",
     .help = "add a quote", .access = Access::kVoiced, .gate = Switch::kAddQuote,
     .disabled_reply = "Sorry but \".addquote\" has been disabled.", .checks = kCheckMember,
     .handler = CmdAddQuote},
    {.name = "allenter", .match = Match::kWord, .syntax = ".allenter on|off",
     .help = "every member's greeting preference", .access = Access::kOperator,
     .not_member = {", your not a member.", Flow::kEndLine}, .checks = kCheckMember,
     .handler = CmdAllEnter},
    {.name = "website", .match = Match::kWord, .syntax = ".website ADDRESS",
     .help = "save your website", .access = Access::kMember, .gate = Switch::kWebsite,
     .disabled_reply = "Sorry but \".website\" has been disabled.", .handler = CmdWebsite},
    {.name = "addsn", .match = Match::kWord, .syntax = ".addsn NAME",
     .help = "link another screen name to your handle", .access = Access::kMember,
     .gate = Switch::kSnNames, .disabled_reply = "Sorry but \".addsn\" has been disabled.",
     .handler = CmdAddSn},
    {.name = "pr", .match = Match::kWord, .syntax = ".pr ROOM",
     .help = "send the bot to a private room", .access = Access::kOperator, .handler = CmdPr},
    {.name = "weather", .match = Match::kWord, .syntax = ".weather ZIP",
     .help = "the current weather", .access = Access::kMember, .gate = Switch::kWeather,
     .disabled_reply = "Sorry but \".weather\" has been disabled.",
     .not_member = {", register a handle first."}, .checks = kCheckMember | kCheckSwitch,
     .handler = CmdWeather},
    {.name = "definition", .match = Match::kWord, .syntax = ".definition WORD",
     .help = "what a word means", .access = Access::kMember, .gate = Switch::kDefinition,
     .disabled_reply = "Sorry but \".definition\" has been disabled.",
     .not_member = {", register a handle first."}, .checks = kCheckMember | kCheckSwitch,
     .handler = CmdDefinition},
    {.name = "synonyms", .match = Match::kWord, .syntax = ".synonyms WORD",
     .help = "words that mean the same", .access = Access::kMember, .gate = Switch::kThesaurus,
     .disabled_reply = "Sorry but \".synonyms\" has been disabled.",
     .not_member = {", register a handle first."}, .checks = kCheckMember | kCheckSwitch,
     .handler = CmdSynonyms},
    {.name = "antonyms", .match = Match::kWord, .syntax = ".antonyms WORD",
     .help = "words that mean the opposite", .access = Access::kMember,
     .gate = Switch::kThesaurus, .disabled_reply = "Sorry but \".antonyms\" has been disabled.",
     .not_member = {", register a handle first."}, .checks = kCheckMember | kCheckSwitch,
     .handler = CmdAntonyms},
    {.name = "newhandle", .match = Match::kWord, .syntax = ".newhandle NAME",
     .help = "change your handle", .access = Access::kMember, .handler = CmdNewHandle},
    {.name = "sn", .match = Match::kWord, .syntax = ".sn HANDLE",
     .help = "the screen names of a member", .access = Access::kMember,
     .not_member = {", register a handle first."}, .checks = kCheckMember, .handler = CmdSn},
    {.name = "horoscope", .match = Match::kWord, .syntax = ".horoscope SIGN",
     .help = "today's horoscope", .access = Access::kMember, .gate = Switch::kHoroscope,
     .disabled_reply = "Sorry but \".horoscope\" has been disabled.",
     .not_member = {", register a handle first."}, .checks = kCheckMember | kCheckSwitch,
     .handler = CmdHoroscope},
    {.name = "remsn", .match = Match::kWord, .syntax = ".remsn NAME",
     .help = "unlink a screen name", .access = Access::kMember, .gate = Switch::kSnNames,
     .disabled_reply = "Sorry but \".remsn\" has been disabled.", .handler = CmdRemSn},
    {.name = "x", .match = Match::kWord, .syntax = ".x NAME",
     .help = "ignore a person in the room", .access = Access::kOwnAccount,
     .checks = kCheckOwnAccount, .handler = CmdX},
    {.name = "unx", .match = Match::kWord, .syntax = ".unx NAME",
     .help = "stop ignoring a person", .access = Access::kOwnAccount,
     .checks = kCheckOwnAccount, .handler = CmdUnx},
    {.name = "eject", .match = Match::kWord, .syntax = ".eject NAME",
     .help = "eject a person from the room", .access = Access::kOwnAccount,
     .checks = kCheckOwnAccount, .handler = CmdEject},
    {.name = "addaim", .match = Match::kWord, .syntax = ".addaim NAME", .help = "add an AIM name",
     .access = Access::kMember, .gate = Switch::kAimNames,
     .disabled_reply = "Sorry but \".addaim\" has been disabled.", .handler = CmdAddAim},
    {.name = "remaim", .match = Match::kWord, .syntax = ".remaim NAME",
     .help = "remove an AIM name", .access = Access::kMember, .gate = Switch::kAimNames,
     .disabled_reply = "Sorry but \".remaim\" has been disabled.", .handler = CmdRemAim},
    {.name = "aim", .match = Match::kWord, .syntax = ".aim HANDLE",
     .help = "the AIM names of a member", .access = Access::kMember,
     .not_member = {", register a handle first."}, .checks = kCheckMember, .handler = CmdAim},
    {.name = "name", .match = Match::kWord, .syntax = ".name NAME",
     .help = "gender, meaning and origin of a first name", .access = Access::kMember,
     .gate = Switch::kName, .disabled_reply = "Sorry but \".name\" has been disabled.",
     .not_member = {", register a handle first."}, .checks = kCheckMember | kCheckSwitch,
     .handler = CmdName},

    // The whole-line tests, in dispatch order.
    {.name = "lock", .match = Match::kLine, .syntax = ".lock",
     .help = "stop others from linking a screen name to your handle", .access = Access::kMember,
     .not_member = {", your not a member"}, .checks = kCheckMember, .handler = CmdLock},
    {.name = "unlock", .match = Match::kLine, .syntax = ".unlock",
     .help = "allow linking a screen name to your handle again", .access = Access::kMember,
     .not_member = {", your not a member"}, .checks = kCheckMember, .handler = CmdUnlock},
    {.name = "room arrival", .match = Match::kRoomArrival, .access = Access::kAnyone,
     .handler = RoomArrival},
    {.name = "room departure", .match = Match::kRoomDeparture, .access = Access::kAnyone,
     .handler = RoomDeparture},
    {.name = "banlist", .match = Match::kLine, .syntax = ".banlist", .help = "the banned list",
     .access = Access::kVoiced, .gate = Switch::kBanList,
     .disabled_reply = "Sorry but \".banlist\" has been disabled.", .handler = CmdBanList},
    {.name = "quote", .match = Match::kLine, .syntax = ".quote", .help = "a random quote",
     .access = Access::kMember, .handler = CmdQuote},
    {.name = "clearban", .match = Match::kLine, .syntax = ".clearban",
     .help = "empty the banned list", .access = Access::kOperator, .gate = Switch::kClearBan,
     .disabled_reply = "Sorry but \".clearban\" has been disabled.", .checks = kCheckMember,
     .handler = CmdClearBan},
    {.name = "clearquotes", .match = Match::kLine, .syntax = ".clearquotes",
     .help = "empty the quotes list", .access = Access::kOperator, .gate = Switch::kClearQuotes,
     .disabled_reply = "Sorry but \".clearquote\" has been disabled.", .checks = kCheckMember,
     .handler = CmdClearQuotes},
    {.name = "status", .match = Match::kLine, .syntax = ".status", .help = "the bot's totals",
     .access = Access::kMember, .handler = CmdStatus},
    {.name = "help", .match = Match::kLine, .syntax = ".help", .help = "this list",
     .access = Access::kAnyone, .handler = CmdHelp},
    {.name = "oplist", .match = Match::kLine, .syntax = ".oplist",
     .help = "who holds operator rank", .access = Access::kOperator, .handler = CmdOpList},
    {.name = "vlist", .match = Match::kLine, .syntax = ".vlist", .help = "who holds voice",
     .access = Access::kVoiced, .handler = CmdVList},
    {.name = "exit", .match = Match::kLine, .syntax = ".exit",
     .help = "end the bot at once (without saving)", .access = Access::kOwnAccount,
     .checks = kCheckOwnAccount, .handler = CmdExit},
}};
// clang-format on

bool IsRoomNotice(const ChatInput& in, std::string_view phrase) {
    // Both halves are needed: a person who types the phrase is not kOnlineHost, and other notices
    // from kOnlineHost lack the phrase. The phrase may stand anywhere in the line, since the name
    // of the person comes with it.
    return in.sender == kOnlineHost && ContainsNoCase(in.line, phrase);
}

// The groups of the commands list, in the order it shows them.
struct AccessGroup {
    // Compared with Command::access to pick the rows of the group. It sorts the list for readers
    // and grants nothing; the checks in a row and its handler decide who may run a command.
    Access access;
    // Printed as the heading line above the group's commands.
    std::string_view title;
};
// Holds one entry for each value of Access. A new value needs an entry here too, or CommandsText
// leaves out the commands that use it, because it visits rows group by group.
constexpr AccessGroup kGroups[] = {
    {Access::kAnyone, "Anybody"},
    {Access::kMember, "Members"},
    {Access::kVoiced, "Voiced members and operators"},
    {Access::kOperator, "Operators"},
    {Access::kOwnAccount, "The bot's own account"},
};

// Appends "  syntax" padded to a column, then text.
void AppendListed(std::string& out, std::string_view syntax, std::string_view text,
                  std::size_t column = 24) {
    // The two leading blanks count towards the column: ".del me" makes 9 characters and is padded
    // to 24.
    std::string line = "  " + std::string(syntax);
    // The max keeps resize from cutting a long entry short and leaves at least two blanks before
    // the text. With column 24, an entry of 25 characters makes a line of 27, which grows to 29;
    // its text then starts further right than that of its neighbours.
    line.resize(std::max(line.size() + 2, column), ' ');
    out += line;
    out += text;
    out += '\n';
}

}  // namespace

// The span points into the constant table and copies nothing. The table lives as long as the
// program, so callers may keep the span or the address of a row, as Run does when it stores the
// address in the input.
std::span<const Command> Commands() { return kCommands; }

// Covers indexes 0 to 41. The bound is a count and not a search for the first kLine row, so it is
// right only while the word rows stand together at the front.
std::span<const Command> CommandWords() { return Commands().first(kWordCount); }

// Covers indexes 42 to 54. Dispatch goes through these in table order and stops at the first match
// that ends the line, so moving a row here can change what a line does.
std::span<const Command> WholeLineTests() { return Commands().subspan(kWordCount); }

// Compares exactly, so the caller must lower-case the word first, as Dispatch does; "Seen" would
// find nothing. The scan takes the first row with the name, so a second word row of the same name
// would never run. A whole-line name such as "lock" gives nullptr even when it arrives as a word,
// as in ".lock now".
const Command* FindCommandWord(std::string_view word) {
    for (const Command& command : CommandWords()) {
        if (command.name == word) return &command;
    }
    return nullptr;
}

// Expects in.line to be trimmed already, as Dispatch does; a trailing blank would make the lengths
// differ.
bool MatchesWholeLine(const Command& command, const ChatInput& in) {
    switch (command.match) {
        // ".LOCK" has 5 characters, one more than "lock", starts with a dot and lower-cases to the
        // name, so it matches; ".lock now" has 9 and fails on length. The length test must also
        // come first because it rules out an empty line before in.line[0] is read.
        case Match::kLine:
            // "." and the name, case ignored; a cheap length test spares the lower-casing.
            return in.line.size() == command.name.size() + 1 && in.line[0] == '.' &&
                   LCase(in.line).substr(1) == command.name;
        // For the two room notices the row's name is just a label: the sender and the phrase
        // decide, and the name is not compared with the line.
        case Match::kRoomArrival:
            return IsRoomNotice(in, kArrivalText);
        case Match::kRoomDeparture:
            return IsRoomNotice(in, kDepartureText);
        // Word rows are found through FindCommandWord and do not match here. Naming the case
        // instead of writing a default lets a compiler warn when a new Match value is left out of
        // the switch.
        case Match::kWord:
            break;
    }
    return false;
}

// Builds the whole page as one string: the fixed heading, then a block for each access group. It
// reads the table and no bot state, so the switches' present settings do not show in it.
std::string CommandsText() {
    std::string out =
        "infobot commands\n"
        "================\n"
        "\n"
        "Put this file on a web server and set commands_page to its address; \".help\" links\n"
        "to it.\n";
    for (const AccessGroup& group : kGroups) {
        // Holds pointers to the table's rows, and starts empty for each group.
        std::vector<const Command*> listed;
        for (const Command& command : Commands()) {
            // The empty syntax keeps out the two room notices, which would otherwise appear under
            // "Anybody" because their access is kAnyone.
            if (command.access == group.access && !command.syntax.empty())
                listed.push_back(&command);
        }
        // Readers get the names in alphabetical order, so "Anybody" lists handle before help
        // though they stand far apart in the table. Sorting the pointers leaves the table alone,
        // which matters because its own order is the dispatch order.
        std::sort(listed.begin(), listed.end(),
                  [](const Command* a, const Command* b) { return a->name < b->name; });
        // Sets a blank line before every heading, which also parts the first group from the
        // introduction.
        out += "\n";
        out += group.title;
        out += "\n";
        for (const Command* command : listed) AppendListed(out, command->syntax, command->help);
    }
    return out;
}

// Works from the switches to the commands: for each number it searches all rows for gates with
// that number, so the output follows switch order and the commands within a line follow table
// order.
std::string SwitchesText() {
    std::string out;
    // Switch numbers run from 1 to kSwitchCount inclusive, and the number is used directly as the
    // index into kSwitches below. Entry 0 is therefore not shown, and kSwitches must reach index
    // kSwitchCount.
    for (int n = 1; n <= kSwitchCount; ++n) {
        std::string gated;
        for (const Command& command : Commands()) {
            // The test for a missing gate comes first, because an empty optional must not be
            // dereferenced. Several rows may share a gate: Switch::kVoice collects ".voice
            // .devoice".
            if (!command.gate || SwitchNumber(*command.gate) != n) continue;
            // The blank goes in before every command but the first, so the list neither starts nor
            // ends with one.
            if (!gated.empty()) gated += ' ';
            // Keeps the command and drops its arguments: ".ban NAME" is cut at index 4 to ".ban".
            // A syntax without a blank, such as ".banlist", makes find return npos, and substr
            // then takes all of it.
            gated += command.syntax.substr(0, command.syntax.find(' '));
        }
        std::string number = std::to_string(n);
        // Right-aligns numbers of one and two digits: 7 becomes " 7" and 12 stays as it is.
        number.insert(0, number.size() < 2 ? 1 : 0, ' ');
        const SwitchInfo& info = kSwitches[static_cast<std::size_t>(n)];
        // Six characters precede the caption: two from AppendListed, two for the number and two
        // blanks. With column 30, captions of up to 22 characters keep the command lists aligned.
        // A switch that gates no row still gets its line, with no commands after the caption. The
        // note on the end gives the setting at start, not the present one.
        AppendListed(out, number + "  " + std::string(info.caption),
                     gated + (info.ticked_at_start ? "" : " (off at start)"), 30);
    }
    return out;
}

}  // namespace infobot
