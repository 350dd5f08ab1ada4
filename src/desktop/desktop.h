#pragma once

// The window-system calls the client bridge uses, shaped after their Win32 namesakes:
// find a window by class among a parent's children in child order, send it a message,
// read its text, find its process, read that process's memory, and pump events.
// SimDesktop implements them in memory; a Win32 backend can implement them for real.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace desktop {

using Hwnd = std::uintptr_t;  // 0 is no window
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
using ProcessId = std::uint32_t;
using ProcessHandle = std::uintptr_t;  // 0 is no handle
using TimerId = std::uint32_t;

// Window messages, with the values Win32 gives them.
inline constexpr std::uint32_t WM_SETTEXT = 0x000C;
inline constexpr std::uint32_t WM_GETTEXT = 0x000D;
inline constexpr std::uint32_t WM_GETTEXTLENGTH = 0x000E;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t LB_SETCURSEL = 0x0186;
inline constexpr std::uint32_t LB_GETCURSEL = 0x0188;
inline constexpr std::uint32_t LB_GETCOUNT = 0x018B;
inline constexpr std::uint32_t LB_GETITEMDATA = 0x0199;
inline constexpr std::uint32_t LB_ERR = static_cast<std::uint32_t>(-1);
inline constexpr std::uint32_t WM_USER = 0x0400;

inline constexpr std::uint32_t VK_RETURN = 0x0D;
inline constexpr std::uint32_t VK_SPACE = 0x20;
inline constexpr std::uint32_t STANDARD_RIGHTS_REQUIRED = 0x000F0000;
inline constexpr std::uint32_t PROCESS_VM_READ = 0x0010;

class Desktop {
public:
    virtual ~Desktop() = default;

    // Returns the first child of parent (0: the top-level windows) after child_after (0: from
    // the first) in child order whose class equals class_name without regard to case.
    virtual Hwnd FindWindowEx(Hwnd parent, Hwnd child_after, std::string_view class_name) = 0;
    // Delivers a message to the window's procedure and returns its answer; 0 for no window.
    virtual LResult SendMessage(Hwnd window, std::uint32_t message, WParam wparam,
                                LParam lparam) = 0;
    // The window's own title, without a message to it. Length in bytes.
    virtual int GetWindowTextLength(Hwnd window) = 0;
    // Copies at most max_count - 1 bytes of the title and a zero; returns the bytes copied.
    virtual int GetWindowText(Hwnd window, char* buffer, int max_count) = 0;
    // Stores the owning process in *process_id (when not null); returns its thread, 0 when
    // there is no such window.
    virtual std::uint32_t GetWindowThreadProcessId(Hwnd window, ProcessId* process_id) = 0;
    virtual ProcessHandle OpenProcess(std::uint32_t access, bool inherit, ProcessId id) = 0;
    // Reads size bytes at address of the process; false (and *bytes_read 0) when any byte of
    // the range cannot be read.
    virtual bool ReadProcessMemory(ProcessHandle process, std::uint64_t address, void* buffer,
                                   std::size_t size, std::size_t* bytes_read) = 0;
    virtual bool CloseHandle(ProcessHandle handle) = 0;

    // Handles the events that are waiting (posted work, timers) and returns.
    virtual void Pump() = 0;
    // Calls tick on every Pump until KillTimer.
    virtual TimerId SetTimer(std::function<void()> tick) = 0;
    virtual void KillTimer(TimerId id) = 0;
};

// Returns the first top-level window of class_name.
inline Hwnd FindWindow(Desktop& desktop, std::string_view class_name) {
    return desktop.FindWindowEx(0, 0, class_name);
}

}  // namespace desktop
