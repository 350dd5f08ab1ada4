#include "aol/aol.h"
#include "bot/text.h"

namespace infobot {

void Aol::GoKeyword(std::string_view text) {
    const Hwnd frame = desktop::FindWindow(desktop_, "aol frame25");
    const Hwnd toolbar = desktop_.FindWindowEx(frame, 0, "aol toolbar");
    const Hwnd inner = desktop_.FindWindowEx(toolbar, 0, "_aol_toolbar");
    const Hwnd combo = desktop_.FindWindowEx(inner, 0, "_aol_combobox");
    const Hwnd box = desktop_.FindWindowEx(combo, 0, "edit");
    const std::string line(text);
    desktop_.SendMessage(box, desktop::WM_SETTEXT, 0, reinterpret_cast<desktop::LParam>(line.c_str()));
    desktop_.SendMessage(box, desktop::WM_CHAR, 32, 0);
    desktop_.SendMessage(box, desktop::WM_CHAR, 13, 0);
}

void Aol::GoPrivateRoom(std::string_view room) {
    GoKeyword(std::string("aol://2719:2-2-") + std::string(room));
}

std::string Aol::OwnScreenName() {
    static constexpr std::string_view kWelcome = "Welcome, ";
    const Hwnd frame = desktop::FindWindow(desktop_, "AOL Frame25");
    const Hwnd mdi = desktop_.FindWindowEx(frame, 0, "MDIClient");
    if (mdi == 0) return {};
    for (Hwnd child = desktop_.FindWindowEx(mdi, 0, "AOL Child"); child != 0;
         child = desktop_.FindWindowEx(mdi, child, "AOL Child")) {
        const std::string title = WindowTitle(child);
        if (!StartsWith(title, kWelcome)) continue;
        const std::size_t bang = InStr(title, "!");
        if (bang == 0) return {};
        return Mid(title, kWelcome.size() + 1, bang - kWelcome.size() - 1);
    }
    return {};
}

}  // namespace infobot
