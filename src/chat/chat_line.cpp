#include "chat/chat_line.h"

#include <exception>

#include "chat/handlers.h"
#include "common/log.h"
#include "common/room_notice.h"
#include "common/text.h"

namespace infobot {
namespace {

template <std::size_t N>
bool LineIs(const ChatInput& in, const char (&command)[N]) {
    return in.line.size() == N - 1 && LCase(in.line) == command;
}

bool IsRoomNotice(const ChatInput& in, std::string_view phrase) {
    return in.sender == kOnlineHost && ContainsNoCase(in.line, phrase);
}

}  // namespace

const std::array<CommandEntry, 42> kCommandTable = {{
    {"handle", CmdHandle},
    {"del", CmdDel},
    {"voice", CmdVoice},
    {"devoice", CmdDevoice},
    {"op", CmdOp},
    {"deop", CmdDeop},
    {"msg", CmdMsg},
    {"msgall", CmdMsgAll},
    {"ban", CmdBan},
    {"unban", CmdUnban},
    {"seen", CmdSeen},
    {"whois", CmdWhois},
    {"info", CmdInfo},
    {"read", CmdRead},
    {"enter", CmdEnter},
    {"roomenter", CmdRoomEnter},
    {"link", CmdLink},
    {"google", CmdGoogle},
    {"yahoo", CmdYahoo},
    {"altavista", CmdAltavista},
    {"ebay", CmdEbay},
    {"askjeeves", CmdAskjeeves},
    {"addquote", CmdAddQuote},
    {"allenter", CmdAllEnter},
    {"website", CmdWebsite},
    {"addsn", CmdAddSn},
    {"pr", CmdPr},
    {"weather", CmdWeather},
    {"definition", CmdDefinition},
    {"synonyms", CmdSynonyms},
    {"antonyms", CmdAntonyms},
    {"newhandle", CmdNewHandle},
    {"sn", CmdSn},
    {"horoscope", CmdHoroscope},
    {"remsn", CmdRemSn},
    {"x", CmdX},
    {"unx", CmdUnx},
    {"eject", CmdEject},
    {"addaim", CmdAddAim},
    {"remaim", CmdRemAim},
    {"aim", CmdAim},
    {"name", CmdName},
}};

const std::array<WholeLineEntry, 13> kWholeLineTable = {{
    {"lock", [](const ChatInput& in) { return LineIs(in, ".lock"); }, CmdLock},
    {"unlock", [](const ChatInput& in) { return LineIs(in, ".unlock"); }, CmdUnlock},
    {"room arrival", [](const ChatInput& in) { return IsRoomNotice(in, kArrivalText); },
     RoomArrival},
    {"room departure", [](const ChatInput& in) { return IsRoomNotice(in, kDepartureText); },
     RoomDeparture},
    {"banlist", [](const ChatInput& in) { return LineIs(in, ".banlist"); }, CmdBanList},
    {"quote", [](const ChatInput& in) { return LineIs(in, ".quote"); }, CmdQuote},
    {"clearban", [](const ChatInput& in) { return LineIs(in, ".clearban"); }, CmdClearBan},
    {"clearquotes", [](const ChatInput& in) { return LineIs(in, ".clearquotes"); }, CmdClearQuotes},
    {"status", [](const ChatInput& in) { return LineIs(in, ".status"); }, CmdStatus},
    {"help", [](const ChatInput& in) { return LineIs(in, ".help"); }, CmdHelp},
    {"oplist", [](const ChatInput& in) { return LineIs(in, ".oplist"); }, CmdOpList},
    {"vlist", [](const ChatInput& in) { return LineIs(in, ".vlist"); }, CmdVList},
    {"exit", [](const ChatInput& in) { return LineIs(in, ".exit"); }, CmdExit},
}};

std::string ParseCommandWord(std::string_view line) {
    if (line.empty() || line[0] != '.') return {};
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::string(line);
    return std::string(line.substr(1, blank - 1));
}

bool IsBannedSender(const BotState& state, std::string_view sender) {
    if (state.index.BannedByScreenName(sender)) return true;
    for (const std::size_t row : state.index.RowsOfSender(sender)) {
        if (state.index.BannedByHandle(state.lst[row][kHandle])) return true;
    }
    return false;
}

void ChatIntake::ChatLine(const std::string& sender, const std::string& text) {
    if (stopped_) return;
    if (busy_) {
        try {
            if (ctx_.services.log) {
                ctx_.services.log(Tagged(
                    LogLevel::kError,
                    "chat line from " + sender + " refused: it came while another was in hand"));
            }
        } catch (const std::exception&) {
            // No memory left even for the message: the refusal goes unsaid.
        }
        return;
    }
    busy_ = true;
    Process(sender, text);
    busy_ = false;
}

void ChatIntake::LogFailure(std::string_view what, const std::exception& e) noexcept {
    if (!ctx_.services.log) return;
    try {
        ctx_.services.log(Tagged(LogLevel::kError, std::string(what) + e.what()));
    } catch (const std::exception&) {
        // Not even the message fits in memory: the line is skipped without a word.
    }
}

void ChatIntake::Stop() { stopped_ = true; }

void ChatIntake::Process(const std::string& sender, const std::string& text) {
    Dispatch(sender, text);
    try {
        if (line_done) line_done();
        if (after_line) after_line();
    } catch (const std::exception& e) {
        LogFailure(std::string("after the chat line from ") + sender + ": ", e);
    }
}

void ChatIntake::Dispatch(const std::string& sender, const std::string& text) {
    try {
        ShowCounters(ctx_.state);
        ChatInput in{sender, TrimBlanks(text), {}};
        if (IsBannedSender(ctx_.state, sender)) return;
        in.word = LCase(ParseCommandWord(in.line));
        if (!in.word.empty()) {
            for (const CommandEntry& entry : kCommandTable) {
                if (entry.word != in.word) continue;
                if (entry.handler(ctx_, in) == Flow::kEndLine) return;
                break;
            }
        }
        for (const WholeLineEntry& entry : kWholeLineTable) {
            if (!entry.matches(in)) continue;
            if (entry.handler(ctx_, in) == Flow::kEndLine) return;
        }
    } catch (const std::exception& e) {
        // Running out of memory included: the line is skipped, the bot goes on.
        LogFailure(std::string("chat line from ") + sender + " failed: ", e);
    }
}

}  // namespace infobot
