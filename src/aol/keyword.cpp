#include "aol/aol.h"
#include "common/text.h"
#include "desktop/client_layout.h"

namespace infobot {

namespace layout = desktop::layout;

void Aol::GoKeyword(std::string_view text) {
    // Each step from the main window down; a missing one leaves no window to type into, so
    // nothing reaches some other program's edit field.
    Hwnd box = desktop::FindWindow(desktop_, layout::kFrameClass);
    for (const std::string_view class_name : {layout::kToolbarClass, layout::kToolbarInnerClass,
                                              layout::kComboboxClass, layout::kEditClass}) {
        if (box == 0) return;
        box = desktop_.FindWindowEx(box, 0, class_name);
    }
    if (box == 0) return;
    const std::string line(text);
    desktop_.SendMessage(box, desktop::WM_SETTEXT, 0,
                         reinterpret_cast<desktop::LParam>(line.c_str()));
    desktop_.SendMessage(box, desktop::WM_CHAR, 32, 0);
    desktop_.SendMessage(box, desktop::WM_CHAR, desktop::VK_RETURN, 0);
}

void Aol::GoPrivateRoom(std::string_view room) {
    GoKeyword(layout::kPrivateRoomPrefix + std::string(room));
}

std::string Aol::OwnScreenName() {
    // The welcome window found last answers while it is one: its title is one call, where the
    // walk below costs a few per window (the bot asks at every line it typed).
    if (welcome_ != 0) {
        const std::string title = WindowTitle(welcome_);
        if (StartsWith(title, layout::kWelcomePrefix)) return ScreenNameInWelcome(title);
        welcome_ = 0;
    }
    const Hwnd frame = desktop::FindWindow(desktop_, layout::kFrameClass);
    if (frame == 0) return {};
    const Hwnd mdi = desktop_.FindWindowEx(frame, 0, layout::kMdiClientClass);
    if (mdi == 0) return {};
    for (Hwnd child = desktop_.FindWindowEx(mdi, 0, layout::kChildClass); child != 0;
         child = desktop_.FindWindowEx(mdi, child, layout::kChildClass)) {
        const std::string title = WindowTitle(child);
        if (!StartsWith(title, layout::kWelcomePrefix)) continue;
        welcome_ = child;
        return ScreenNameInWelcome(title);
    }
    return {};
}

std::string Aol::ScreenNameInWelcome(const std::string& title) {
    // The name runs from the character after "Welcome, " to the first "!".
    const std::size_t bang = InStr(title, "!");
    if (bang == 0) return {};
    const std::size_t start = CharCount(layout::kWelcomePrefix) + 1;
    return Mid(title, start, bang - start);
}

}  // namespace infobot
