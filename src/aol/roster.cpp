/*
 * Finds a person in the client's room list and ignores or ejects them through the client's own
 * windows. ActOnRosterEntry does the work for both: it finds the room's list box, opens the
 * process that owns it, reads the names one by one from that process's memory, then selects the
 * first match and clicks an icon. The selection has to come before the click, which carries no
 * name or position itself. Names and the wanted text are both lower-cased before they are
 * compared.
 */
#include <array>
#include <cstring>

#include "aol/aol.h"
#include "common/text.h"
#include "desktop/client_layout.h"

namespace infobot {
namespace {

namespace layout = desktop::layout;

// Compares bytes as they stand, so both strings must already be lower case. With kPart, "bob"
// matches "bobby"; an empty wanted text matches every name.
bool NameMatches(const std::string& roster_name, const std::string& wanted, NameMatch match) {
    if (match == NameMatch::kPart) return roster_name.find(wanted) != std::string::npos;
    return roster_name == wanted;
}

// Whether a roster name is the bot's own. The field holds only 16 characters of the code
// page, so a longer own name shows cut (and a character outside it as '?'); without this the
// bot would ignore or eject itself.
bool IsOwnName(const std::string& roster_name, const std::string& own_lower) {
    return roster_name == own_lower ||
           roster_name == DecodeWindows1252(layout::StoredName(own_lower));
}

}  // namespace

// Stricter than FindChatRoom: the window must hold at least kRosterRoomIcons icons, not just one.
// Nothing is remembered between calls, and events are pumped after each window that does not fit.
Hwnd Aol::FindRosterRoom() {
    const Hwnd frame = desktop::FindWindow(desktop_, layout::kFrameClass);
    if (frame == 0) return 0;
    const Hwnd mdi = desktop_.FindWindowEx(frame, 0, layout::kMdiClientClass);
    if (mdi == 0) return 0;
    for (Hwnd child = desktop_.FindWindowEx(mdi, 0, layout::kChildClass); child != 0;) {
        if (desktop_.FindWindowEx(child, 0, layout::kInputClass) != 0 &&
            desktop_.FindWindowEx(child, 0, layout::kListboxClass) != 0 &&
            desktop_.FindWindowEx(child, 0, layout::kStaticClass) != 0 &&
            NthChild(child, layout::kIconClass, layout::kRosterRoomIcons) != 0) {
            return child;
        }
        desktop_.Pump();
        child = desktop_.FindWindowEx(mdi, child, layout::kChildClass);
    }
    return 0;
}

Hwnd Aol::RoomListBox() {
    const Hwnd room = FindRosterRoom();
    return room == 0 ? 0 : desktop_.FindWindowEx(room, 0, layout::kListboxClass);
}

// A negative answer, as a list box gives on error, makes the caller's loop run zero times.
std::int32_t Aol::RosterCount(Hwnd list_box) {
    return static_cast<std::int32_t>(desktop_.SendMessage(list_box, desktop::LB_GETCOUNT, 0, 0));
}

// Follows two steps in the client's memory: the entry's item data is the address of a record,
// which holds a pointer to the block with the name.
std::string Aol::ReadRosterName(desktop::ProcessHandle process, Hwnd list_box,
                                std::int32_t position) {
    const auto item = desktop_.SendMessage(list_box, desktop::LB_GETITEMDATA,
                                           static_cast<desktop::WParam>(position), 0);
    // The client's addresses are 32-bit. A read that fails leaves its bytes zero.
    const std::uint64_t record = static_cast<std::uint32_t>(item);
    std::array<std::uint8_t, 4> pointer{};
    if (!desktop_.ReadProcessMemory(process, record + layout::kRecordNamePointer, pointer.data(),
                                    pointer.size(), nullptr)) {
        pointer.fill(0);
    }
    // The pointer is stored lowest byte first: bytes 10 20 30 00 (hex) give address 0x00302010.
    const std::uint32_t address = static_cast<std::uint32_t>(pointer[0]) |
                                  (static_cast<std::uint32_t>(pointer[1]) << 8) |
                                  (static_cast<std::uint32_t>(pointer[2]) << 16) |
                                  (static_cast<std::uint32_t>(pointer[3]) << 24);
    std::array<char, layout::kNameField> name{};
    if (!desktop_.ReadProcessMemory(process, std::uint64_t{address} + layout::kNameOffset,
                                    name.data(), name.size(), nullptr)) {
        name.fill('\0');
    }
    // A name that fills the whole field has no terminating zero, so the search stops at the
    // field's size.
    const std::size_t length = strnlen(name.data(), name.size());
    // The client keeps names in its ANSI code page, whatever the bytes look like.
    return LCase(DecodeWindows1252(std::string_view(name.data(), length)));
}

void Aol::SelectRosterEntry(Hwnd list_box, std::int16_t position) {
    // The position travels sign-extended, as a 16-bit integer passed as a message argument does.
    desktop_.SendMessage(list_box, desktop::LB_SETCURSEL,
                         static_cast<desktop::WParam>(static_cast<desktop::LParam>(position)), 0);
}

// SendMessage returns only once the window has handled the message, so the press is complete
// before the key release goes out.
void Aol::ClickIcon(Hwnd icon) {
    desktop_.SendMessage(icon, desktop::WM_LBUTTONDOWN, 0, 0);
    desktop_.SendMessage(icon, desktop::WM_KEYUP, desktop::VK_SPACE, 0);
}

// Counts icons in the client's topmost child window, so the room must be in front; NthChild counts
// from 1.
Hwnd Aol::IgnoreButton() {
    const Hwnd top = FirstClientChild();
    return top == 0 ? 0 : NthChild(top, layout::kIconClass, layout::kIgnoreIcon);
}

Hwnd Aol::EjectButton() {
    const Hwnd top = FirstClientChild();
    return top == 0 ? 0 : NthChild(top, layout::kIconClass, layout::kEjectIcon);
}

// The click is the same for both actions; action only picks the wording. The room is told the full
// lower-cased name from the list, not the wanted text, and hears nothing when nobody matched.
void Aol::IgnoreByName(std::string_view wanted, NameMatch match, IgnoreAction action) {
    const auto name = ActOnRosterEntry(wanted, match, /*eject=*/false);
    if (!name) return;
    ChatSend(*name +
             (action == IgnoreAction::kIgnore ? ", has been ignored." : ", has been Unignored."));
}

void Aol::EjectByName(std::string_view wanted, NameMatch match) {
    ActOnRosterEntry(wanted, match, /*eject=*/true);
}

// Acts on one entry at most. With kPart and "bob", a list of "alice", "bobby", "bob" selects
// position 1 and returns "bobby".
std::optional<std::string> Aol::ActOnRosterEntry(std::string_view wanted, NameMatch match,
                                                 bool eject) {
    const std::string wanted_lower = LCase(wanted);
    const Hwnd list = RoomListBox();
    if (list == 0) return std::nullopt;
    desktop::ProcessId pid = 0;
    desktop_.GetWindowThreadProcessId(list, &pid);
    // Reading the names needs PROCESS_VM_READ; the handle must be closed on both ways out of the
    // loop below.
    const desktop::ProcessHandle process = desktop_.OpenProcess(
        desktop::STANDARD_RIGHTS_REQUIRED | desktop::PROCESS_VM_READ, false, pid);
    if (process == 0) return std::nullopt;
    const std::string own = LCase(OwnScreenName());
    const std::int32_t count = RosterCount(list);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string name = ReadRosterName(process, list, i);
        if (!NameMatches(name, wanted_lower, match)) continue;
        if (IsOwnName(name, own)) continue;  // the bot never acts on its own account
        SelectRosterEntry(list, static_cast<std::int16_t>(i));
        ClickIcon(eject ? EjectButton() : IgnoreButton());
        desktop_.CloseHandle(process);
        return name;
    }
    desktop_.CloseHandle(process);
    return std::nullopt;
}

}  // namespace infobot
