/*
 * Carries one chat line from ChatLine to its end: Process announces whom the replies answer,
 * Dispatch runs the matching rows, and the callbacks follow even when a handler throws a
 * std::exception, because Dispatch catches it. Run and the handlers share one ChatInput per line,
 * so what Run sets for a row is what that row's handler sees. The Flow a row returns decides
 * whether later rows get the same line.
 */
#include "chat/chat_line.h"

#include <exception>

#include "common/log.h"
#include "common/room_notice.h"
#include "common/text.h"

namespace infobot {

// The dot is dropped only when a blank follows the word: ".seen Bob" gives "seen", but ".lock"
// comes back with its dot, equals no row name and so goes on to the whole-line tests.
std::string ParseCommandWord(std::string_view line) {
    if (line.empty() || line[0] != '.') return {};
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::string(line);
    return std::string(line.substr(1, blank - 1));
}

bool IsBannedSender(const BotState& state, std::string_view sender) {
    if (state.index.BannedByScreenName(sender)) return true;
    // A sender may own several rows, and a ban on the handle of one is enough.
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
    // Stays set through the callbacks in Process as well, so a call made from one of them is
    // refused too.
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
    TellAnswering(sender, text);
    Dispatch(sender, text);
    // The three calls share one try, so a throw in line_done skips after_line.
    try {
        if (answering) answering({}, true);
        if (line_done) line_done();
        if (after_line) after_line();
    } catch (const std::exception& e) {
        LogFailure(std::string("after the chat line from ") + sender + ": ", e);
    }
}

void ChatIntake::TellAnswering(const std::string& sender, const std::string& text) {
    if (!answering) return;
    try {
        std::string who = sender;
        if (sender == kOnlineHost) {
            who = std::string(NoticeSubject(text));
            // A notice about nobody in particular is the bot's own business.
            if (who.empty()) {
                answering({}, true);
                return;
            }
        }
        answering(who, FirstRowOfSender(ctx_.state.lst, who).has_value());
    } catch (const std::exception& e) {
        LogFailure(std::string("before the chat line from ") + sender + ": ", e);
    }
}

void ChatIntake::Dispatch(const std::string& sender, const std::string& text) {
    try {
        ShowCounters(ctx_.state);
        ChatInput in{sender, TrimBlanks(text), {}};
        // Stands before the parsing, so a banned sender's line reaches neither the command words
        // nor the whole-line tests.
        if (IsBannedSender(ctx_.state, sender)) return;
        in.word = LCase(ParseCommandWord(in.line));
        if (const Command* command = in.word.empty() ? nullptr : FindCommandWord(in.word)) {
            if (Run(*command, in) == Flow::kEndLine) return;
        }
        for (const Command& command : WholeLineTests()) {
            if (!MatchesWholeLine(command, in)) continue;
            if (Run(command, in) == Flow::kEndLine) return;
        }
    } catch (const std::exception& e) {
        // Running out of memory included: the line is skipped, the bot goes on.
        LogFailure(std::string("chat line from ") + sender + " failed: ", e);
    }
}

Flow ChatIntake::Run(const Command& command, ChatInput& in) {
    in.command = &command;
    // The same input passes through several rows, and an earlier handler may have changed the
    // list, so a row found for one command is not carried over to the next.
    in.sender_row.reset();
    if ((command.checks & kCheckOwnAccount) != 0 && !FromOwnAccount(ctx_, in)) {
        return Flow::kRunWholeLineTests;
    }
    // Membership goes before the switch: for ".weather" a sender without a row is told to register
    // even while the switch is off.
    if ((command.checks & kCheckMember) != 0) {
        in.sender_row = FirstRowOfSender(ctx_.state.lst, in.sender);
        if (!in.sender_row) return RefuseNonMember(ctx_, in);
    }
    if ((command.checks & kCheckSwitch) != 0 && SwitchedOff(ctx_, in)) return Flow::kEndLine;
    return command.handler(ctx_, in);
}

}  // namespace infobot
