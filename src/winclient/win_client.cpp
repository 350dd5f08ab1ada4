// winclient.exe: a chat client for the bot to sit beside on a real Windows desktop. It builds
// the window tree, entry records and transcript protocol of desktop/client_layout.h and
// desktop/chat_view_record.h with real windows, and its room is the local room, driven
// through standard input the way the console drives it:
//
//   /as NAME      later lines are said by NAME          /enter NAME, /leave NAME
//   /busy N       the client answers nothing for N seconds
//   /sync N       writes "\x01sync N" to standard output once the lines before it are shown
//   //TEXT        says /TEXT
//   /quit         closes the client (as does the end of the input)
//   anything else is said in the room
//
// Every line the room window shows is written to standard output as "sender: text". The
// room window also draws its transcript and has a screen-name box with Enter room and Leave
// room buttons and a box to say lines as that name, so the room can be played with the mouse.
// Input lines are taken one per window message, so the bot's messages to the client's windows
// are answered between them; the console that started the client hands its lines to the
// frame window instead (winclient/console_line.h).
// Options: --name SCREEN_NAME (default InfoBot), --room ROOM (default Lobby), --hidden (no
// window on the screen), --ignore-stop-keys (Ctrl+C and Ctrl+Break leave the client running:
// the program that started it ends it by closing its input, after its own goodbye has reached
// the room).
//
// With --irc URL the room is that IRC channel instead, set up from the settings given as
// --set KEY=VALUE (irc_*, send_*, flood_*): lines typed or read from standard input are said
// by the client's own account, and /as, /enter and /leave are refused. The room's happenings
// are logged on standard error.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/console_input.h"
#include "app/irc_settings.h"
#include "client/irc_room.h"
#include "client/local_room.h"
#include "common/text.h"
#include "desktop/chat_view.h"
#include "desktop/client_layout.h"
#include "win32_form/wide_text.h"
#include "winclient/console_line.h"
#include "winclient/transcript_view.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

namespace layout = desktop::layout;

constexpr UINT kInputLine = WM_APP + 1;  // a line waits in the input queue
constexpr int kToolbarHeight = 30;       // the toolbar across the frame's top
constexpr UINT kInputEnded = WM_APP + 2;
// The entry records live in one region below 4 GB, rebuilt whenever the people change.
constexpr std::size_t kRecordRegion = std::size_t{1} << 20;

using infobot::win32::Wide;

std::string WindowTextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return infobot::win32::Narrow(text);
}

// Reserves and commits size bytes at the first free address below 4 GB.
char* LowAlloc(std::size_t size) {
    for (std::uintptr_t at = 0x10000000; at < 0xF0000000; at += 0x01000000) {
        void* block = VirtualAlloc(reinterpret_cast<void*>(at), size, MEM_RESERVE | MEM_COMMIT,
                                   PAGE_READWRITE);
        if (block != nullptr) return static_cast<char*>(block);
    }
    return nullptr;
}

// Lines read from standard input on their own thread, handed to the window thread one per
// posted message. The reader waits while kMaxQueued lines wait (a thread's message queue
// is bounded, and a long piped script need not sit in memory).
class InputQueue {
public:
    static constexpr std::size_t kMaxQueued = 256;

    // Waits for room in the queue, then adds line.
    void Push(std::string line) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return lines_.size() < kMaxQueued; });
        lines_.push_back(std::move(line));
    }
    bool Pop(std::string* line) {
        {
            const std::lock_guard lock(mutex_);
            if (lines_.empty()) return false;
            *line = std::move(lines_.front());
            lines_.pop_front();
        }
        room_.notify_one();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<std::string> lines_;
};

// The controls of the room window that are the client's own, not the bridge's.
enum ControlId : int {
    kNameBox = 101,
    kEnterButton,
    kLeaveButton,
    kSayBox,
    kSayButton,
    kPeopleList,
};

class WinClient final : public client::RoomEvents {
public:
    // A client in the local room with this title.
    WinClient(std::string screen_name, std::string room)
        : screen_name_(std::move(screen_name)),
          room_(std::move(room)),
          local_(std::make_unique<client::LocalRoom>(room_)),
          service_(local_.get()) {}
    // A client in an IRC channel.
    WinClient(std::string screen_name, const client::IrcRoomOptions& irc)
        : screen_name_(std::move(screen_name)) {
        const auto start = std::chrono::steady_clock::now();
        irc_ = std::make_unique<client::IrcRoom>(
            irc,
            [start] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                    .count();
            },
            [](std::string_view line) {
                std::cerr << "winclient: " << line << "\n" << std::flush;
            });
        service_ = irc_.get();
    }

    bool Create(bool visible);
    int Run();

    // RoomEvents
    void OnSignedOn(const std::string& screen_name) override;
    void OnJoined(const std::string& room_title) override;
    void OnLine(const std::string& sender, const std::string& text) override;
    void OnPeople(const std::vector<std::string>& people) override;
    void OnReadyForLine() override;

    static WinClient* instance;

private:
    static LRESULT CALLBACK FrameProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ChildProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK PlainProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK InputProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK SayBoxProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK KeywordProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ViewProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK IconProc(HWND, UINT, WPARAM, LPARAM);

    bool RegisterClasses();
    HWND Child(const char* class_name, HWND parent, DWORD style, int x, int y, int cx, int cy,
               const std::string& text = "", int id = 0);
    HWND MdiChild(const std::string& title);
    void CreateChatWindow();
    void CreatePersonControls();
    // The room window's own controls: a button pressed, a people list item double-clicked.
    bool OnCommand(int id, int code);
    // The screen name in the name box, without its leading and trailing blanks.
    std::string NameInBox() const;
    void SayFromBox();
    void OnInput(const std::string& raw);
    void PressIcon(int icon);
    void GoKeyword(const std::string& text);
    void RebuildRecords();
    // Says text from the client's own account, once the room takes another line.
    void Say(const std::string& text);
    // Closes the client; an IRC room signs off first, within a few seconds.
    void Close();

    std::string screen_name_;
    std::string room_;
    std::unique_ptr<client::LocalRoom> local_;
    std::unique_ptr<client::IrcRoom> irc_;
    client::RoomService* service_ = nullptr;
    // Lines typed while the room takes none, in order; nothing said is dropped.
    std::deque<std::string> held_;
    InputQueue input_;
    HINSTANCE instance_ = GetModuleHandleW(nullptr);
    WNDPROC edit_proc_ = nullptr, listbox_proc_ = nullptr, static_proc_ = nullptr;
    WNDPROC keyword_edit_proc_ = nullptr, say_box_proc_ = nullptr;
    HFONT font_ = nullptr, bold_font_ = nullptr;
    HWND name_box_ = nullptr, say_box_ = nullptr;
    HWND frame_ = nullptr, mdi_ = nullptr, keyword_ = nullptr, welcome_ = nullptr;
    HWND chat_ = nullptr, input_box_ = nullptr, view_ = nullptr, list_ = nullptr, count_ = nullptr;
    std::string speaker_ = "Guest";
    std::vector<std::string> people_;
    std::set<std::string> ignored_;  // lower-cased
    int pressed_icon_ = 0;
    bool closing_ = false;
    char* records_ = nullptr;
    std::unique_ptr<winclient::TranscriptView> transcript_;
};

WinClient* WinClient::instance = nullptr;

bool WinClient::RegisterClasses() {
    const auto own = [&](const char* name, WNDPROC proc, int brush) {
        const std::wstring class_name = Wide(name);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = instance_;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(brush + 1));
        wc.lpszClassName = class_name.c_str();
        return RegisterClassExW(&wc) != 0;
    };
    // A copy of a system class under the client's name, with its own procedure or not.
    const auto copy = [&](const wchar_t* base, const char* name, WNDPROC proc, WNDPROC* original) {
        const std::wstring class_name = Wide(name);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        if (GetClassInfoExW(nullptr, base, &wc) == FALSE) return false;
        *original = wc.lpfnWndProc;
        if (proc != nullptr) wc.lpfnWndProc = proc;
        wc.hInstance = instance_;
        wc.lpszClassName = class_name.c_str();
        return RegisterClassExW(&wc) != 0;
    };
    return own(layout::kFrameClass, FrameProc, COLOR_APPWORKSPACE) &&
           own(layout::kChildClass, ChildProc, COLOR_BTNFACE) &&
           own(layout::kToolbarClass, PlainProc, COLOR_BTNFACE) &&
           own(layout::kToolbarInnerClass, PlainProc, COLOR_BTNFACE) &&
           own(layout::kComboboxClass, PlainProc, COLOR_BTNFACE) &&
           own(desktop::kChatViewClass, ViewProc, COLOR_WINDOW) &&
           own(layout::kIconClass, IconProc, COLOR_BTNSHADOW) &&
           copy(L"EDIT", layout::kInputClass, InputProc, &edit_proc_) &&
           copy(L"LISTBOX", layout::kListboxClass, nullptr, &listbox_proc_) &&
           copy(L"STATIC", layout::kStaticClass, nullptr, &static_proc_);
}

HWND WinClient::Child(const char* class_name, HWND parent, DWORD style, int x, int y, int cx,
                      int cy, const std::string& text, int id) {
    const HWND child = CreateWindowExW(
        0, Wide(class_name).c_str(), Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, cx,
        cy, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (child != nullptr && font_ != nullptr) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    return child;
}

HWND WinClient::MdiChild(const std::string& title) {
    return CreateMDIWindowW(Wide(layout::kChildClass).c_str(), Wide(title).c_str(),
                            WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 700, 345, mdi_, instance_, 0);
}

bool WinClient::Create(bool visible) {
    instance = this;
    records_ = LowAlloc(kRecordRegion);
    if (records_ == nullptr || !RegisterClasses()) return false;
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW bold{};
    GetObjectW(font_, sizeof bold, &bold);
    bold.lfWeight = FW_BOLD;
    bold_font_ = CreateFontIndirectW(&bold);
    transcript_ = std::make_unique<winclient::TranscriptView>(font_, bold_font_);
    frame_ =
        CreateWindowExW(0, Wide(layout::kFrameClass).c_str(), Wide(layout::kFrameTitle).c_str(),
                        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0), 20, 20,
                        740, 440, nullptr, nullptr, instance_, nullptr);
    if (frame_ == nullptr || mdi_ == nullptr) return false;
    const HWND toolbar = Child(layout::kToolbarClass, frame_, 0, 0, 0, 2000, kToolbarHeight);
    const HWND inner = Child(layout::kToolbarInnerClass, toolbar, 0, 0, 0, 2000, kToolbarHeight);
    const HWND combo = Child(layout::kComboboxClass, inner, 0, 300, 3, 300, 24);
    keyword_ = Child(layout::kEditClass, combo, WS_BORDER | ES_AUTOHSCROLL, 0, 0, 300, 24);
    if (keyword_ == nullptr) return false;
    keyword_edit_proc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(keyword_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeywordProc)));
    service_->SignOn(screen_name_, *this);
    // An IRC room signs on and joins once the server has answered.
    return irc_ != nullptr || (chat_ != nullptr && welcome_ != nullptr);
}

int WinClient::Run() {
    std::thread reader([this] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            input_.Push(line);
            PostMessageW(frame_, kInputLine, 0, 0);
        }
        PostMessageW(frame_, kInputEnded, 0, 0);
    });
    reader.detach();  // it may sit in a read until the process ends
    MSG msg;
    for (;;) {
        // The IRC room's socket is served between the window's messages.
        if (irc_ != nullptr) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            irc_->Poll();
        } else {
            WaitMessage();
        }
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            if (msg.message == WM_QUIT) {
                std::fflush(stdout);
                return 0;
            }
            if (TranslateMDISysAccel(mdi_, &msg) == FALSE) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
}

void WinClient::Say(const std::string& text) {
    if (text.empty()) return;
    if (!held_.empty() || !service_->CanTakeLine()) {
        held_.push_back(text);
        return;
    }
    service_->Say(text);
}

void WinClient::OnReadyForLine() {
    while (!held_.empty() && service_->CanTakeLine()) {
        const std::string text = std::move(held_.front());
        held_.pop_front();
        service_->Say(text);
    }
}

void WinClient::Close() {
    if (closing_) return;
    closing_ = true;
    if (irc_ != nullptr) {
        // The lines still held and waiting go out unpaced, then the QUIT, in a bounded time.
        irc_->Hurry();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!held_.empty() && std::chrono::steady_clock::now() < deadline) {
            irc_->Poll();
            irc_->Hurry();
            irc_->Wait(0.02);
        }
        irc_->SignOff("bye");
        while (irc_->HasPendingOutput() && std::chrono::steady_clock::now() < deadline) {
            irc_->Poll();
            irc_->Wait(0.02);
        }
    }
    DestroyWindow(frame_);
}

void WinClient::OnInput(const std::string& raw) {
    // A NUL would cut the line short further on; it is a blank, as in the console.
    std::string bytes = raw;
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');
    const std::string line = infobot::DecodeText(bytes);
    using Kind = infobot::ConsoleInput::Kind;
    const infobot::ConsoleInput in = infobot::ParseConsoleInput(line);
    switch (in.kind) {
        case Kind::kNothing:
            return;
        case Kind::kSay:
            if (local_ == nullptr) {
                Say(in.text);
            } else {
                local_->SayAs(speaker_, in.text);
            }
            return;
        case Kind::kAs:
        case Kind::kEnter:
        case Kind::kLeave:
            if (local_ == nullptr) {
                // The people of an IRC channel are real.
                std::cerr << "winclient: " << in.word << " is for the local room only\n"
                          << std::flush;
                return;
            }
            if (in.text.empty()) return;
            if (in.kind == Kind::kAs) speaker_ = in.text;
            if (in.kind == Kind::kEnter) local_->Enter(in.text);
            if (in.kind == Kind::kLeave) local_->Leave(in.text);
            return;
        case Kind::kQuit:
            if (line != "/quit") break;
            // Lines after it are not read.
            Close();
            return;
        case Kind::kUnknown:
            if (in.word == "/busy") {
                // The window thread stops answering for that many seconds (at most 60), as a
                // client busy with something else does.
                const int seconds = std::clamp(std::atoi(in.text.c_str()), 0, 60);
                Sleep(static_cast<DWORD>(seconds) * 1000);
                return;
            }
            if (in.word == "/sync") {
                // The room shows a line as it is said, so everything before this is shown by
                // now.
                std::cout << "\x01sync " << in.text << "\n" << std::flush;
                return;
            }
            break;
        default:
            // The console's own commands are the program's, not the room's.
            break;
    }
    if (local_ == nullptr) {
        Say(line);
    } else {
        local_->SayAs(speaker_, line);
    }
}

void WinClient::OnSignedOn(const std::string& screen_name) {
    screen_name_ = screen_name;
    const std::string title = layout::kWelcomePrefix + screen_name + "!";
    if (welcome_ == nullptr) {
        welcome_ = MdiChild(title);
    } else {
        SetWindowTextW(welcome_, Wide(title).c_str());
    }
}

void WinClient::OnJoined(const std::string& room_title) {
    room_ = room_title;
    CreateChatWindow();
}

void WinClient::CreateChatWindow() {
    if (chat_ != nullptr) SendMessageW(mdi_, WM_MDIDESTROY, reinterpret_cast<WPARAM>(chat_), 0);
    chat_ = input_box_ = view_ = list_ = count_ = name_box_ = say_box_ = nullptr;
    people_.clear();
    chat_ = MdiChild(room_);
    if (chat_ == nullptr) return;
    input_box_ = Child(layout::kInputClass, chat_, WS_BORDER | ES_AUTOHSCROLL, 5, 187, 500, 24);
    list_ = Child(layout::kListboxClass, chat_,
                  WS_BORDER | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | WS_VSCROLL, 512, 5, 170, 151, "",
                  kPeopleList);
    count_ =
        Child(layout::kStaticClass, chat_, 0, 512, 163, 170, 20, layout::PeopleHere(0).c_str());
    for (int icon = 1; icon <= layout::kIconCount; ++icon) {
        Child(layout::kIconClass, chat_, 0, 5 + (icon - 1) * 26, 217, 24, 20);
    }
    CreatePersonControls();
    // Each icon learns its number from its place among its siblings, in the order a window
    // search meets them.
    int number = 0;
    const std::wstring icon_class = Wide(layout::kIconClass);
    for (HWND icon = FindWindowExW(chat_, nullptr, icon_class.c_str(), nullptr); icon != nullptr;
         icon = FindWindowExW(chat_, icon, icon_class.c_str(), nullptr)) {
        SetWindowLongPtrW(icon, GWLP_USERDATA, ++number);
    }
    // The transcript view comes last: once it is there, the room window is whole.
    view_ = Child(desktop::kChatViewClass, chat_, WS_BORDER | WS_VSCROLL, 5, 5, 500, 175);
    transcript_->Restart(view_);
    SendMessageW(mdi_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(chat_), 0);
}

void WinClient::CreatePersonControls() {
    // The system's own classes, which the bridge never searches for in a room window.
    Child("STATIC", chat_, SS_LEFT, 5, 250, 80, 20, "Screen name:");
    // In an IRC channel people come and go on their own, and the client's own account says
    // what the Say box holds.
    const DWORD local_only = local_ == nullptr ? WS_DISABLED : 0;
    name_box_ = Child("EDIT", chat_, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | local_only, 88, 247,
                      200, 24, local_ == nullptr ? screen_name_ : "Guest", kNameBox);
    Child("BUTTON", chat_, BS_PUSHBUTTON | WS_TABSTOP | local_only, 294, 247, 100, 24, "Enter room",
          kEnterButton);
    Child("BUTTON", chat_, BS_PUSHBUTTON | WS_TABSTOP | local_only, 400, 247, 100, 24, "Leave room",
          kLeaveButton);
    say_box_ =
        Child("EDIT", chat_, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 5, 277, 389, 24, "", kSayBox);
    Child("BUTTON", chat_, BS_PUSHBUTTON | WS_TABSTOP, 400, 277, 100, 24, "Say", kSayButton);
    say_box_proc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(say_box_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SayBoxProc)));
}

std::string WinClient::NameInBox() const { return infobot::TrimBlanks(WindowTextOf(name_box_)); }

void WinClient::SayFromBox() {
    const std::string text = WindowTextOf(say_box_);
    if (text.empty()) return;
    if (local_ == nullptr) {
        // An IRC channel: only the client's own account speaks there.
        Say(text);
    } else {
        const std::string name = NameInBox();
        if (name.empty()) return;
        local_->SayAs(name, text);
    }
    SetWindowTextW(say_box_, L"");
}

bool WinClient::OnCommand(int id, int code) {
    if (id == kPeopleList && code == LBN_DBLCLK) {
        // A person double-clicked in the list is the one the boxes play.
        const LRESULT item = SendMessageW(list_, LB_GETCURSEL, 0, 0);
        if (item >= 0 && static_cast<std::size_t>(item) < people_.size()) {
            SetWindowTextW(name_box_, Wide(people_[static_cast<std::size_t>(item)]).c_str());
        }
        return true;
    }
    if (code != BN_CLICKED) return false;
    switch (id) {
        case kEnterButton:
            if (local_ != nullptr && !NameInBox().empty()) local_->Enter(NameInBox());
            return true;
        case kLeaveButton:
            if (local_ != nullptr && !NameInBox().empty()) local_->Leave(NameInBox());
            return true;
        case kSayButton:
            SayFromBox();
            return true;
        default:
            return false;
    }
}

void WinClient::OnLine(const std::string& sender, const std::string& text) {
    if (chat_ == nullptr || ignored_.contains(infobot::LCase(sender))) return;
    transcript_->Add(sender, text);
    std::cout << sender << ": " << text << "\n" << std::flush;
}

void WinClient::OnPeople(const std::vector<std::string>& people) {
    people_ = people;
    RebuildRecords();
    SetWindowTextW(count_, Wide(layout::PeopleHere(people_.size())).c_str());
}

void WinClient::RebuildRecords() {
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    std::memset(records_, 0, kRecordRegion);
    const std::size_t block_size = layout::kNameOffset + layout::kNameField;
    std::size_t used = 0;
    for (const std::string& name : people_) {
        // A person beyond the region's room is listed without a record (item data 0).
        char* record = nullptr;
        if (used + layout::kRecordSize + block_size <= kRecordRegion) {
            record = records_ + used;
            char* block = record + layout::kRecordSize;
            used += layout::kRecordSize + block_size;
            const std::string stored = layout::StoredName(name);
            std::memcpy(block + layout::kNameOffset, stored.data(), stored.size());
            const auto address =
                static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block));
            std::memcpy(record + layout::kRecordNamePointer, &address, sizeof address);
        }
        const LRESULT item =
            SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
        SendMessageW(list_, LB_SETITEMDATA, static_cast<WPARAM>(item),
                     reinterpret_cast<LPARAM>(record));
    }
}

void WinClient::PressIcon(int icon) {
    const LRESULT selected = SendMessageW(list_, LB_GETCURSEL, 0, 0);
    if (selected < 0 || static_cast<std::size_t>(selected) >= people_.size()) return;
    const std::string name = people_[static_cast<std::size_t>(selected)];
    if (icon == layout::kIgnoreIcon) {
        // The ignore button switches: a second press takes the ignore back.
        const std::string key = infobot::LCase(name);
        if (ignored_.erase(key) == 0) ignored_.insert(key);
    } else if (icon == layout::kEjectIcon) {
        service_->Eject(name);
    }
}

void WinClient::GoKeyword(const std::string& text) {
    // Only private-room addresses lead anywhere in this client; the blank typed before
    // Enter is not part of the room's name.
    const std::string trimmed = infobot::TrimBlanks(text);
    if (!infobot::StartsWith(trimmed, layout::kPrivateRoomPrefix)) return;
    const std::string room = trimmed.substr(std::strlen(layout::kPrivateRoomPrefix));
    if (!room.empty()) service_->Join(room);
}

LRESULT CALLBACK WinClient::FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WinClient* self = instance;
    switch (message) {
        case WM_CREATE: {
            CLIENTCREATESTRUCT ccs{nullptr, 1000};
            self->mdi_ = CreateWindowExW(0, L"MDIClient", nullptr,
                                         WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, kToolbarHeight,
                                         740, 500, window, nullptr, self->instance_, &ccs);
            break;
        }
        case WM_SIZE: {
            // The toolbar across the top and the room windows below it, so the keyword box
            // lies over none of their title bars (the system's default puts the room area
            // over the whole frame).
            const int width = LOWORD(lparam);
            const int height = HIWORD(lparam);
            if (HWND toolbar =
                    FindWindowExW(window, nullptr, Wide(layout::kToolbarClass).c_str(), nullptr)) {
                MoveWindow(toolbar, 0, 0, width, kToolbarHeight, TRUE);
            }
            MoveWindow(self->mdi_, 0, kToolbarHeight, width, std::max(0, height - kToolbarHeight),
                       TRUE);
            return 0;
        }
        case kInputLine: {
            // One line per message: between two lines the window thread answers the
            // messages the bot sends it, so a long script never keeps the bot waiting.
            std::string line;
            if (!self->closing_ && self->input_.Pop(&line)) self->OnInput(line);
            return 0;
        }
        case WM_COPYDATA: {
            // A line of the console, taken at once (the console waits for it): as a line of
            // the standard input.
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            if (data == nullptr || data->dwData != winclient::kConsoleLineData) break;
            const std::string line =
                data->lpData == nullptr
                    ? std::string()
                    : std::string(static_cast<const char*>(data->lpData), data->cbData);
            if (!self->closing_) self->OnInput(line);
            return TRUE;
        }
        case kInputEnded:
        case WM_CLOSE:
            // Closed by its user or by the bot's program: an IRC room signs off first.
            self->Close();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefFrameProcW(window, self->mdi_, message, wparam, lparam);
}

LRESULT CALLBACK WinClient::ChildProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND && window == instance->chat_ &&
        instance->OnCommand(LOWORD(wparam), HIWORD(wparam))) {
        return 0;
    }
    return DefMDIChildProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK WinClient::PlainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK WinClient::InputProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WinClient* self = instance;
    if (message == WM_CHAR && wparam == VK_RETURN) {
        // Enter sends the box's text to the room and empties the box.
        const std::string text = WindowTextOf(window);
        SetWindowTextW(window, L"");
        self->Say(text);
        return 0;
    }
    return CallWindowProcW(self->edit_proc_, window, message, wparam, lparam);
}

LRESULT CALLBACK WinClient::SayBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WinClient* self = instance;
    if (message == WM_CHAR && wparam == VK_RETURN) {
        // Enter says the box's text as the screen name in the name box.
        self->SayFromBox();
        return 0;
    }
    return CallWindowProcW(self->say_box_proc_, window, message, wparam, lparam);
}

LRESULT CALLBACK WinClient::KeywordProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WinClient* self = instance;
    if (message == WM_CHAR && wparam == VK_RETURN) {
        const std::string text = WindowTextOf(window);
        SetWindowTextW(window, L"");
        self->GoKeyword(text);
        return 0;
    }
    return CallWindowProcW(self->keyword_edit_proc_, window, message, wparam, lparam);
}

LRESULT CALLBACK WinClient::ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return instance->transcript_->Message(window, message, wparam, lparam);
}

LRESULT CALLBACK WinClient::IconProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WinClient* self = instance;
    const int icon = static_cast<int>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_LBUTTONDOWN) {
        self->pressed_icon_ = icon;
        return 0;
    }
    if (message == WM_KEYUP && wparam == VK_SPACE) {
        if (self->pressed_icon_ == icon) self->PressIcon(icon);
        self->pressed_icon_ = 0;
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

BOOL WINAPI IgnoreStopKey(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = "InfoBot", room = "Lobby", irc;
    bool visible = true;
    infobot::Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ignore-stop-keys") {
            // Ctrl+C reaches every program of the console at once: the client must outlive
            // the bot's shut-down, so that the bot's goodbye still reaches the room.
            SetConsoleCtrlHandler(IgnoreStopKey, TRUE);
        } else if (arg == "--name" && i + 1 < argc) {
            name = infobot::DecodeText(argv[++i]);
        } else if (arg == "--room" && i + 1 < argc) {
            room = infobot::DecodeText(argv[++i]);
        } else if (arg == "--irc" && i + 1 < argc) {
            irc = argv[++i];
        } else if (arg == "--set" && i + 1 < argc) {
            if (const std::string problem = settings.AssignFromText(argv[++i]); !problem.empty()) {
                std::fprintf(stderr, "winclient: --set %s: %s\n", argv[i], problem.c_str());
                return 2;
            }
        } else if (arg == "--hidden") {
            visible = false;
        } else {
            std::fprintf(
                stderr,
                "usage: winclient [--name SCREEN_NAME] [--room ROOM] [--hidden]\n"
                "                 [--ignore-stop-keys] [--irc URL [--set KEY=VALUE]...]\n");
            return 2;
        }
    }
    std::unique_ptr<WinClient> made;
    if (irc.empty()) {
        made = std::make_unique<WinClient>(name, room);
    } else {
        client::IrcRoomOptions options;
        const auto address = client::ParseIrcUrl(irc);
        std::string problem = address ? std::string() : "not an IRC address: " + irc;
        if (address) options.address = *address;
        if (problem.empty()) problem = infobot::IrcOptionsFromSettings(settings, options);
        if (!problem.empty()) {
            std::fprintf(stderr, "winclient: %s\n", problem.c_str());
            return 2;
        }
        made = std::make_unique<WinClient>(name, options);
    }
    WinClient& client = *made;
    if (!client.Create(visible)) {
        std::fprintf(stderr, "winclient: cannot create the client's windows (error %lu)\n",
                     GetLastError());
        return 1;
    }
    return client.Run();
}
