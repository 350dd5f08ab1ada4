#pragma once

// An in-memory window system: windows with a class, a title, children in z-order and a
// procedure that answers messages; processes with a 32-bit address space of their own;
// posted work and timers run by Pump. Programs such as the simulated chat client create
// their windows here the way they would register window classes on a real desktop.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/desktop.h"

namespace desktop {

// A window procedure; nullopt hands the message to the default handling (title text).
using WindowProc = std::function<std::optional<LResult>(std::uint32_t message, WParam, LParam)>;

class SimDesktop final : public Desktop {
public:
    SimDesktop() = default;
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // Desktop
    Hwnd FindWindowEx(Hwnd parent, Hwnd child_after, std::string_view class_name) override;
    LResult SendMessage(Hwnd window, std::uint32_t message, WParam wparam, LParam lparam) override;
    int GetWindowTextLength(Hwnd window) override;
    int GetWindowText(Hwnd window, char* buffer, int max_count) override;
    std::uint32_t GetWindowThreadProcessId(Hwnd window, ProcessId* process_id) override;
    ProcessHandle OpenProcess(std::uint32_t access, bool inherit, ProcessId id) override;
    bool ReadProcessMemory(ProcessHandle process, std::uint64_t address, void* buffer,
                           std::size_t size, std::size_t* bytes_read) override;
    bool CloseHandle(ProcessHandle handle) override;
    void Pump() override;
    TimerId SetTimer(std::function<void()> tick) override;
    void KillTimer(TimerId id) override;

    // Programs' side.
    ProcessId CreateProcess();
    // Creates a window as the last child of parent (0: top level); returns its handle.
    Hwnd CreateWindow(std::string class_name, std::string title, Hwnd parent, ProcessId owner,
                      WindowProc proc = {});
    // Destroys the window and its children.
    void DestroyWindow(Hwnd window);
    // Moves the window to the front of its siblings (first in child order).
    void BringToTop(Hwnd window);
    void SetTitle(Hwnd window, std::string title);
    std::string Title(Hwnd window) const;
    bool IsWindow(Hwnd window) const;
    std::vector<Hwnd> Children(Hwnd parent) const;
    std::string ClassName(Hwnd window) const;

    // Allocates size zeroed bytes in the process's memory; returns their address.
    std::uint32_t Allocate(ProcessId process, std::size_t size);
    // Writes bytes at address; false when the range is not allocated.
    bool WriteMemory(ProcessId process, std::uint32_t address, const void* bytes, std::size_t size);
    // Gives the block at address back; reads of it fail from then on.
    void Free(ProcessId process, std::uint32_t address);
    // Number of process handles open now (a handle that is never closed shows here).
    std::size_t OpenHandleCount() const { return handles_.size(); }

    // Runs work at the next Pump.
    void Post(std::function<void()> work);

private:
    struct Window {
        std::string class_name;
        std::string title;
        Hwnd parent = 0;
        ProcessId owner = 0;
        // Shared, so that a message holds it by a count rather than by a copy of it.
        std::shared_ptr<const WindowProc> proc;
        std::vector<Hwnd> children;
    };
    struct Process {
        std::map<std::uint32_t, std::vector<std::uint8_t>> blocks;  // by start address
        std::uint32_t next_address = 0x00400000;
    };

    Window* Find(Hwnd window);
    const Window* Find(Hwnd window) const;
    std::vector<Hwnd>& Siblings(Hwnd parent);

    static constexpr Hwnd kFirstWindow = 0x10010;
    // Handles are handed out in steps of 2 from kFirstWindow, so a window is found by its
    // handle's place in this array (empty once destroyed), without hashing.
    std::vector<std::unique_ptr<Window>> windows_;
    std::vector<Hwnd> top_level_;
    Hwnd next_window_ = kFirstWindow;
    std::unordered_map<ProcessId, Process> processes_;
    ProcessId next_process_ = 1000;
    std::unordered_map<ProcessHandle, ProcessId> handles_;
    ProcessHandle next_handle_ = 0x100;
    std::deque<std::function<void()>> posted_;
    std::map<TimerId, std::function<void()>> timers_;
    TimerId next_timer_ = 1;
};

}  // namespace desktop
