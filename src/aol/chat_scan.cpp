#include "aol/chat_scan.h"

#include "common/log.h"
#include "desktop/chat_view.h"

namespace infobot {

ChatScan::ChatScan(Aol& aol, ChatLineEvent chat_line, Log log)
    : aol_(aol), chat_line_(std::move(chat_line)), log_(std::move(log)) {}

ChatScan::~ChatScan() { Stop(); }

void ChatScan::Start() {
    if (timer_ != 0) return;
    room_ = aol_.FindChatRoom();
    view_ = room_ == 0 ? 0 : aol_.desktop().FindWindowEx(room_, 0, desktop::kChatViewClass);
    next_ = static_cast<std::uintptr_t>(
        aol_.desktop().SendMessage(view_, desktop::CV_GETNEXTINDEX, 0, 0));
    TellReadIndex(true);
    timer_ = aol_.desktop().SetTimer([this] { Scan(); });
}

void ChatScan::Stop() {
    if (timer_ == 0) return;
    aol_.desktop().KillTimer(timer_);
    timer_ = 0;
    TellReadIndex(false);
}

void ChatScan::TellReadIndex(bool reading) {
    if (view_ == 0) return;
    aol_.desktop().SendMessage(view_, desktop::CV_SETREADINDEX, next_, reading ? 1 : 0);
}

Hwnd ChatScan::CurrentView() {
    const Hwnd room = aol_.FindChatRoom();
    if (room != room_) {
        // Another room window: its transcript is read from its first line, but for the lines
        // read already that it still holds (the old view may not have heard of the last of
        // them: the client numbers the lines of all its room windows in one count).
        room_ = room;
        auto& desk = aol_.desktop();
        view_ = room == 0 ? 0 : desk.FindWindowEx(room, 0, desktop::kChatViewClass);
        const auto first =
            static_cast<std::uintptr_t>(desk.SendMessage(view_, desktop::CV_GETFIRSTINDEX, 0, 0));
        const auto next =
            static_cast<std::uintptr_t>(desk.SendMessage(view_, desktop::CV_GETNEXTINDEX, 0, 0));
        if (next_ < first || next_ > next) next_ = first;
        TellReadIndex(true);
    }
    return view_;
}

bool ChatScan::HasUnread() {
    if (timer_ == 0) return false;
    const Hwnd view = CurrentView();
    if (view == 0) return false;
    auto& desk = aol_.desktop();
    return static_cast<std::uintptr_t>(desk.SendMessage(view, desktop::CV_GETNEXTINDEX, 0, 0)) >
           next_;
}

void ChatScan::Scan() {
    if (scanning_ || timer_ == 0) return;
    scanning_ = true;
    auto& desk = aol_.desktop();
    // Each look at the view is one message to the client, which may be another process: a
    // line, its absence and a gap are told apart by the answer to CV_GETLINE alone.
    for (Hwnd view = CurrentView(); view != 0; view = CurrentView()) {
        desktop::ChatViewLine line;
        const desktop::LResult got = desk.SendMessage(view, desktop::CV_GETLINE, next_,
                                                      reinterpret_cast<desktop::LParam>(&line));
        if (got == 0) break;  // read to the end
        if (got == desktop::CV_LINEGONE) {
            // Gone from the view before it was read: go on from the oldest line held.
            const auto first = static_cast<std::uintptr_t>(
                desk.SendMessage(view, desktop::CV_GETFIRSTINDEX, 0, 0));
            const std::uintptr_t lost = first > next_ ? first - next_ : 1;
            next_ += lost;
            TellReadIndex(true);
            if (log_) {
                log_(Tagged(LogLevel::kWarning,
                            "chat scan: " + std::to_string(lost) +
                                " lines of the room were lost before they could be read"));
            }
            continue;
        }
        ++next_;
        TellReadIndex(true);
        // The bot never acts on what it typed itself.
        if (aol_.TakeEcho(line.sender, line.text)) continue;
        chat_line_(line.sender, line.text);
        if (timer_ == 0) break;
    }
    scanning_ = false;
}

}  // namespace infobot
