#pragma once

// The chat-line handler: the bot's one entry point for chat. It recounts, drops banned
// senders, parses the command word and dispatches through the command registry
// (commands.h).
//
// The path of one chat line, from a person in the room to the bot's reply and back. Three
// hops are not calls that go-to-definition follows: a RoomEvents callback (1), a timer (3)
// and a window message to the client (4, 11); each names what answers it.
//  1. room: LocalRoom::SayAs, or on IRC IrcRoom::OnPrivmsg (from the table IrcRoom::Dispatch
//     reads, irc_dispatch.cpp), calls RoomEvents::OnLine, which the client implements.
//  2. client: SimClient::OnLine appends the line to the transcript behind its chat view.
//  3. desktop: the host pumps events (BotHost::Settle, or a face's loop, calls
//     Desktop::Pump), which runs the timer that ChatScan::Start set.
//  4. aol: ChatScan::Scan reads the line from the view with CV_GETLINE, which
//     SimClient::ViewProc answers; a line that arrives during a reply stays unread there
//     until the reply is done (Scan is not re-entered)...
//  5. aol: ...leaves it out when Aol::TakeEcho says the bot typed it, else raises its
//     ChatLine event, which Bot's constructor points at ChatIntake::ChatLine.
//  6. chat: ChatIntake::ChatLine takes one line at a time: ChatIntake::Process dispatches
//     it, then commits the journal and refreshes the windows.
//  7. chat: ChatIntake::Dispatch recounts, drops a banned sender and parses the command word.
//  8. chat: the registry (commands.h) gives the row of the command word (FindCommandWord),
//     then the whole-line tests (MatchesWholeLine); ChatIntake::Run makes the checks a row
//     asks of dispatch (own account, member, switch) and calls the row's handler.
//  9. chat: a handler (one source per command group, declared in handlers.h) reads and
//     changes BotState and answers through Reply.
// 10. aol: Reply calls Aol::ChatSend, which commits the journal (before_send) and splits or
//     wraps a long reply.
// 11. aol: Aol::SendOneLine waits for the room's input box to be empty, types the line into
//     it (WM_SETTEXT), notes it as typed and presses Enter (WM_CHAR VK_RETURN), all answered
//     by SimClient::InputBoxProc.
// 12. client: SimClient::SendInputBox sends the box's text with RoomService::Say, at once or,
//     while an IRC room holds back (CanTakeLine), when it calls SimClient::OnReadyForLine.
// 13. room: the room shows the line to everyone, the client's transcript included (1-2);
//     the scan's TakeEcho (5) takes it out. Aol::Pause then pumps through the pace.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "chat/chat_context.h"
#include "chat/commands.h"

namespace infobot {

// Returns the command word of a trimmed line, as typed (not lower-cased).
std::string ParseCommandWord(std::string_view line);

// Returns whether the sender, or the handle of a row that belongs to the sender, is banned.
bool IsBannedSender(const BotState& state, std::string_view sender);

class ChatIntake {
public:
    explicit ChatIntake(ChatContext& ctx) : ctx_(ctx) {}

    // The ChatLine event: handles one line. Lines come one at a time: the chat scan holds
    // back a line that arrives during a reply until this has returned (ChatScan::Scan), so
    // nothing here waits or nests. A call made while a line is in hand would nest inside its
    // handler; it is refused and logged as an error instead.
    void ChatLine(const std::string& sender, const std::string& text);
    bool busy() const { return busy_; }
    // Takes no more lines: the one in hand is finished, later ones are ignored.
    void Stop();

    // Called after each line is handled: first line_done (the bot commits its changes),
    // then after_line (a window that shows the state refreshes here).
    std::function<void()> line_done;
    std::function<void()> after_line;
    // Told, before a line is handled, whom its replies answer (the sender, or the person a
    // room notice names) and whether they have a row; told an empty name once it is done. A
    // room that sends replies in turns puts members first with it.
    std::function<void(const std::string& who, bool member)> answering;

private:
    // Runs one line, then commits and refreshes.
    void Process(const std::string& sender, const std::string& text);
    void Dispatch(const std::string& sender, const std::string& text);
    void TellAnswering(const std::string& sender, const std::string& text);
    // Makes the checks the command's row asks of dispatch, then runs its handler.
    Flow Run(const Command& command, ChatInput& in);
    void LogFailure(std::string_view what, const std::exception& e) noexcept;

    ChatContext& ctx_;
    bool busy_ = false;
    bool stopped_ = false;
};

}  // namespace infobot
