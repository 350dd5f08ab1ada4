#pragma once

// The chat-scan control `Chat1`: once started, it reports every line of the client's open
// chat room, in room order, as a ChatLine event; only the echo of a line the bot typed
// itself (Aol::TakeEcho) is left out. It reads the room's transcript view at every pump
// of events.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "aol/aol.h"

namespace infobot {

class ChatScan {
public:
    using ChatLineEvent = std::function<void(const std::string& sender, const std::string& text)>;
    using Log = std::function<void(std::string_view)>;

    // log: the operator's log, told when lines of the room were lost before they were read.
    ChatScan(Aol& aol, ChatLineEvent chat_line, Log log = {});
    ~ChatScan();
    ChatScan(const ChatScan&) = delete;
    ChatScan& operator=(const ChatScan&) = delete;

    // Starts reporting: lines the room shows from now on raise ChatLine.
    void Start();
    void Stop();
    // Reports the lines shown since the last scan. This is where a line that arrives during
    // a reply waits: a handler pumps events while it types or fetches, and a scan started
    // from inside it returns at once, so the line stays in the client's transcript (the read
    // index keeps it there) until the scan in progress reaches it after the handler returns.
    void Scan();
    // Returns whether the room shows lines not yet reported.
    bool HasUnread();

private:
    // Follows the client into another room window; returns the transcript view or 0.
    Hwnd CurrentView();
    // Tells the view the first line not yet read, so it keeps that line and the later ones.
    void TellReadIndex(bool reading);

    Aol& aol_;
    ChatLineEvent chat_line_;
    Log log_;
    desktop::TimerId timer_ = 0;
    Hwnd room_ = 0;
    Hwnd view_ = 0;
    std::uintptr_t next_ = 0;
    bool scanning_ = false;
};

}  // namespace infobot
