#include <array>
#include <cstring>

#include "aol/aol.h"
#include "bot/text.h"

namespace infobot {
namespace {

constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;

bool NameMatches(const std::string& roster_name, const std::string& wanted, std::int16_t partial) {
    if (partial == kTrue) return roster_name.find(wanted) != std::string::npos;
    if (partial == kFalse) return roster_name == wanted;
    return false;
}

}  // namespace

Hwnd Aol::FindRosterRoom() {
    const Hwnd mdi = desktop_.FindWindowEx(desktop::FindWindow(desktop_, "aol frame25"), 0, "mdiclient");
    if (mdi == 0) return 0;
    for (Hwnd child = desktop_.FindWindowEx(mdi, 0, "aol child"); child != 0;) {
        if (desktop_.FindWindowEx(child, 0, "richcntl") != 0 &&
            desktop_.FindWindowEx(child, 0, "_aol_listbox") != 0 &&
            desktop_.FindWindowEx(child, 0, "_aol_static") != 0 &&
            NthChild(child, "_aol_icon", 5) != 0) {
            return child;
        }
        desktop_.Pump();
        child = desktop_.FindWindowEx(mdi, child, "aol child");
    }
    return 0;
}

Hwnd Aol::RoomListBox() {
    const Hwnd room = FindRosterRoom();
    return room == 0 ? 0 : desktop_.FindWindowEx(room, 0, "_aol_listbox");
}

std::int32_t Aol::RosterCount(Hwnd list_box) {
    return static_cast<std::int32_t>(desktop_.SendMessage(list_box, desktop::LB_GETCOUNT, 0, 0));
}

std::string Aol::ReadRosterName(desktop::ProcessHandle process, Hwnd list_box,
                                 std::int32_t position) {
    const auto item = desktop_.SendMessage(list_box, desktop::LB_GETITEMDATA,
                                           static_cast<desktop::WParam>(position), 0);
    // A failed read leaves its bytes zero, so the name read is empty.
    std::array<std::uint8_t, 4> pointer{};
    if (!desktop_.ReadProcessMemory(process, static_cast<std::uint64_t>(static_cast<std::uint32_t>(item)) + 28,
                                    pointer.data(), pointer.size(), nullptr)) {
        pointer.fill(0);
    }
    const std::uint32_t address = pointer[0] | (pointer[1] << 8) | (pointer[2] << 16) |
                                  (static_cast<std::uint32_t>(pointer[3]) << 24);
    std::array<char, 16> name{};
    if (!desktop_.ReadProcessMemory(process, std::uint64_t{address} + 6, name.data(), name.size(),
                                    nullptr)) {
        name.fill('\0');
    }
    const std::size_t length = strnlen(name.data(), name.size());
    return LCase(DecodeText(std::string_view(name.data(), length)));
}

void Aol::SelectRosterEntry(Hwnd list_box, std::int16_t position) {
    desktop_.SendMessage(list_box, desktop::LB_SETCURSEL,
                         static_cast<desktop::WParam>(static_cast<std::uint16_t>(position)), 0);
}

void Aol::ClickIcon(Hwnd icon) {
    desktop_.SendMessage(icon, desktop::WM_LBUTTONDOWN, 0, 0);
    desktop_.SendMessage(icon, desktop::WM_KEYUP, desktop::VK_SPACE, 0);
}

Hwnd Aol::IgnoreButton() { return NthChild(FirstClientChild(), "_aol_icon", 12); }

Hwnd Aol::EjectButton() { return NthChild(FirstClientChild(), "_aol_icon", 13); }

void Aol::IgnoreByName(std::string_view wanted, std::int16_t partial, std::int16_t ignore) {
    const auto name = ActOnRosterEntry(wanted, partial, /*eject=*/false);
    if (!name) return;
    ChatSend(*name + (ignore == kTrue ? ", has been ignored." : ", has been Unignored."));
}

void Aol::EjectByName(std::string_view wanted, std::int16_t partial) {
    ActOnRosterEntry(wanted, partial, /*eject=*/true);
}

std::optional<std::string> Aol::ActOnRosterEntry(std::string_view wanted, std::int16_t partial, bool eject) {
    const std::string wanted_lower = LCase(wanted);
    const Hwnd list = RoomListBox();
    desktop::ProcessId pid = 0;
    desktop_.GetWindowThreadProcessId(list, &pid);
    const desktop::ProcessHandle process = desktop_.OpenProcess(
        desktop::STANDARD_RIGHTS_REQUIRED | desktop::PROCESS_VM_READ, false, pid);
    if (process == 0) return std::nullopt;
    const std::string own = LCase(OwnScreenName());
    const std::int32_t count = RosterCount(list);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string name = ReadRosterName(process, list, i);
        if (!NameMatches(name, wanted_lower, partial)) continue;
        if (name == own) continue;  // the bot never acts on its own account
        SelectRosterEntry(list, static_cast<std::int16_t>(i));
        ClickIcon(eject ? EjectButton() : IgnoreButton());
        desktop_.CloseHandle(process);
        return name;
    }
    desktop_.CloseHandle(process);
    return std::nullopt;
}

}  // namespace infobot
