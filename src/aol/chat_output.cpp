#include <cmath>
#include <vector>

#include "aol/aol.h"
#include "common/text.h"
#include "desktop/client_layout.h"

namespace infobot {

namespace layout = desktop::layout;

Aol::Aol(desktop::Desktop& desktop, Clock& clock, int pace)
    : desktop_(desktop), clock_(clock), pace_(pace) {}

void Aol::ChatSend(std::string_view text) {
    if (before_send && !before_send()) return;
    std::string reply(text);
    if (CharCount(reply) > kSplitLength) {
        ChatSend(Left(reply, kSplitLength));
        reply = std::string(kOpenTag) + Mid(reply, kSplitLength + 1) + std::string(kCloseTag);
    }
    if (CharCount(reply) > kWrapLength) {
        reply = std::string(kOpenTag) + reply + std::string(kCloseTag);
    }
    SendOneLine(reply);
}

void Aol::SendOneLine(std::string_view text) {
    const Hwnd room = FindChatRoom();
    if (room == 0) return;
    const Hwnd input = desktop_.FindWindowEx(room, 0, layout::kInputClass);
    // Never overwrite text still waiting in the box, typed by a person or not yet sent.
    for (;;) {
        desktop_.Pump();
        Text1 = ReadWindowText(input);
        if (Text1.empty()) break;
        clock_.Idle();
    }
    const std::string line(text);
    desktop_.SendMessage(input, desktop::WM_SETTEXT, 0,
                         reinterpret_cast<desktop::LParam>(line.c_str()));
    // Noted before Enter: a client may show the line before the message returns.
    typed_.Add(line);
    desktop_.SendMessage(input, desktop::WM_CHAR, desktop::VK_RETURN, 0);
    Pause(skip_pause && skip_pause() ? 0 : pace_);
}

bool Aol::TakeEcho(const std::string& sender, const std::string& text) {
    // The text first: it is cheaper than reading the own screen name from the client.
    if (!typed_.Holds(text)) return false;
    const std::string own = OwnScreenName();
    if (own.empty() || sender != own) return false;
    return typed_.Take(text);
}

Hwnd Aol::ClientMdi() {
    // A missing window ends the chain: searching under parent 0 would look at every
    // top-level window of the desktop instead.
    const Hwnd frame = desktop::FindWindow(desktop_, layout::kFrameClass);
    return frame == 0 ? 0 : desktop_.FindWindowEx(frame, 0, layout::kMdiClientClass);
}

Hwnd Aol::FirstClientChild() {
    const Hwnd mdi = ClientMdi();
    return mdi == 0 ? 0 : desktop_.FindWindowEx(mdi, 0, layout::kChildClass);
}

Hwnd Aol::FindChatRoom() {
    // The room found last is still the room while it is the client's topmost window: one
    // look, where the walk below costs a few per window (each a call into the system, or a
    // message to another process).
    if (chat_room_ != 0 &&
        desktop_.FindWindowEx(chat_room_mdi_, 0, layout::kChildClass) == chat_room_) {
        return chat_room_;
    }
    chat_room_ = 0;
    chat_room_mdi_ = ClientMdi();
    if (chat_room_mdi_ == 0) return 0;
    for (Hwnd child = desktop_.FindWindowEx(chat_room_mdi_, 0, layout::kChildClass); child != 0;
         child = desktop_.FindWindowEx(chat_room_mdi_, child, layout::kChildClass)) {
        if (desktop_.FindWindowEx(child, 0, layout::kInputClass) != 0 &&
            desktop_.FindWindowEx(child, 0, layout::kListboxClass) != 0 &&
            desktop_.FindWindowEx(child, 0, layout::kStaticClass) != 0 &&
            desktop_.FindWindowEx(child, 0, layout::kIconClass) != 0) {
            chat_room_ = child;
            return child;
        }
    }
    return 0;
}

std::string Aol::ReadWindowText(Hwnd window) {
    const auto length = desktop_.SendMessage(window, desktop::WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    const auto copied = desktop_.SendMessage(window, desktop::WM_GETTEXT, buffer.size(),
                                             reinterpret_cast<desktop::LParam>(buffer.data()));
    if (copied <= 0) return {};
    return DecodeText(std::string_view(
        buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(copied), buffer.size() - 1)));
}

std::string Aol::WindowTitle(Hwnd window) {
    const int length = desktop_.GetWindowTextLength(window);
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = desktop_.GetWindowText(window, buffer.data(), length + 1);
    if (copied <= 0) return {};
    return DecodeText(std::string_view(buffer.data(), static_cast<std::size_t>(copied)));
}

void Aol::Pause(std::int32_t seconds) {
    if (seconds <= 0) {
        desktop_.Pump();
        return;
    }
    const double start = std::round(clock_.SecondsSinceMidnight());
    for (;;) {
        desktop_.Pump();
        double elapsed = clock_.SecondsSinceMidnight() - start;
        if (elapsed < -1) elapsed += 86400;  // the clock went back to zero at midnight
        if (elapsed >= seconds) return;
        clock_.Idle();
    }
}

Hwnd Aol::NthChild(Hwnd parent, std::string_view class_name, int n) {
    if (parent == 0) return 0;
    Hwnd child = 0;
    for (int i = 0; i < n; ++i) {
        child = desktop_.FindWindowEx(parent, child, class_name);
        if (child == 0) return 0;
    }
    return child;
}

}  // namespace infobot
