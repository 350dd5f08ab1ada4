/*
 * Simulates a window system in memory, so that callers can search windows, send messages and read
 * process memory without a real desktop. Windows sit in slots whose number is computed from the
 * handle, while vectors of handles hold the child order that searches follow. A message goes to
 * the window's own procedure first and falls back to built-in text handling. Process memory is a
 * map of separate blocks keyed by 32-bit start address, reached for reading through opened
 * handles. Posted work and timers run only inside Pump, so nothing here happens on its own.
 */
#include "desktop/sim_desktop.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace desktop {
namespace {

// Only ASCII letters are folded. The sizes are compared first because std::equal takes no end for
// b and would read past a shorter one.
bool SameClass(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

}  // namespace

SimDesktop::Window* SimDesktop::Find(Hwnd window) {
    return const_cast<Window*>(std::as_const(*this).Find(window));
}

// Handles go up in steps of 2 from kFirstWindow, so kFirstWindow + 6 is slot 3 and an odd distance
// is no handle. A destroyed window leaves a null slot, so its old handle gives null here.
const SimDesktop::Window* SimDesktop::Find(Hwnd window) const {
    if (window < kFirstWindow || (window - kFirstWindow) % 2 != 0) return nullptr;
    const auto at = static_cast<std::size_t>((window - kFirstWindow) / 2);
    return at < windows_.size() ? windows_[at].get() : nullptr;
}

// An unknown parent gives the top-level list just as 0 does, which is why FindWindowEx rejects one
// before calling this.
std::vector<Hwnd>& SimDesktop::Siblings(Hwnd parent) {
    Window* w = Find(parent);
    return w ? w->children : top_level_;
}

Hwnd SimDesktop::FindWindowEx(Hwnd parent, Hwnd child_after, std::string_view class_name) {
    if (parent != 0 && !Find(parent)) return 0;
    const std::vector<Hwnd>& siblings = Siblings(parent);
    auto it = siblings.begin();
    // Passing the previous result back in walks through all matches; a child_after that is not a
    // child of this parent ends the search with 0.
    if (child_after != 0) {
        it = std::find(siblings.begin(), siblings.end(), child_after);
        if (it == siblings.end()) return 0;
        ++it;
    }
    for (; it != siblings.end(); ++it) {
        const Window* sibling = Find(*it);
        if (sibling && SameClass(sibling->class_name, class_name)) return *it;
    }
    return 0;
}

LResult SimDesktop::SendMessage(Hwnd window, std::uint32_t message, WParam wparam, LParam lparam) {
    Window* w = Find(window);
    if (!w) return 0;
    if (w->proc) {
        // Hold the procedure: it may destroy its own window while it runs.
        const std::shared_ptr<const WindowProc> proc = w->proc;
        if (const auto answer = (*proc)(message, wparam, lparam)) return *answer;
        // An empty answer means the procedure left the message to the default handling. The window
        // is looked up again because the procedure may have destroyed it, which would leave w
        // dangling.
        w = Find(window);
        if (!w) return 0;
    }
    switch (message) {
        case WM_SETTEXT:
            w->title = lparam ? reinterpret_cast<const char*>(lparam) : "";
            return 1;
        case WM_GETTEXTLENGTH:
            return static_cast<LResult>(w->title.size());
        case WM_GETTEXT: {
            // wparam is the buffer size including the final zero: with 5 and a 10-byte title, 4
            // bytes and a zero are written. A size of 0 must stop here, or wparam - 1 would wrap
            // to a huge count.
            if (wparam == 0 || lparam == 0) return 0;
            const std::size_t n = std::min<std::size_t>(wparam - 1, w->title.size());
            char* out = reinterpret_cast<char*>(lparam);
            std::memcpy(out, w->title.data(), n);
            out[n] = '\0';
            return static_cast<LResult>(n);
        }
        default:
            return 0;
    }
}

int SimDesktop::GetWindowTextLength(Hwnd window) {
    const Window* w = Find(window);
    return w ? static_cast<int>(w->title.size()) : 0;
}

int SimDesktop::GetWindowText(Hwnd window, char* buffer, int max_count) {
    const Window* w = Find(window);
    if (!w || !buffer || max_count <= 0) return 0;
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(max_count - 1), w->title.size());
    std::memcpy(buffer, w->title.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

std::uint32_t SimDesktop::GetWindowThreadProcessId(Hwnd window, ProcessId* process_id) {
    const Window* w = Find(window);
    if (process_id) *process_id = w ? w->owner : 0;
    // Process ids are handed out 4 apart, so owner + 1 never equals another process's id.
    return w ? w->owner + 1 : 0;
}

ProcessHandle SimDesktop::OpenProcess(std::uint32_t access, bool /*inherit*/, ProcessId id) {
    if (!processes_.contains(id) || (access & PROCESS_VM_READ) == 0) return 0;
    const ProcessHandle handle = next_handle_;
    next_handle_ += 4;
    handles_[handle] = id;
    return handle;
}

bool SimDesktop::ReadProcessMemory(ProcessHandle process, std::uint64_t address, void* buffer,
                                   std::size_t size, std::size_t* bytes_read) {
    if (bytes_read) *bytes_read = 0;
    const auto handle = handles_.find(process);
    if (handle == handles_.end()) return false;
    const Process& p = processes_.at(handle->second);
    // upper_bound finds the first block starting after address, so the one before it is the only
    // candidate. The address is capped before the cast so that a larger one cannot wrap onto a
    // real block; the next test then refuses it.
    auto block = p.blocks.upper_bound(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(address, UINT32_MAX)));
    if (block == p.blocks.begin() || address > UINT32_MAX) return false;
    --block;
    const std::uint64_t offset = address - block->first;
    // The whole range must lie in one block: in a 32-byte block, 8 bytes at offset 24 fit, 9 do
    // not, and nothing is copied then.
    if (offset + size > block->second.size()) return false;
    std::memcpy(buffer, block->second.data() + offset, size);
    if (bytes_read) *bytes_read = size;
    return true;
}

bool SimDesktop::CloseHandle(ProcessHandle handle) { return handles_.erase(handle) > 0; }

void SimDesktop::Pump() {
    // Only the work posted before this pump runs now; work it posts waits for the next.
    for (std::size_t n = posted_.size(); n > 0 && !posted_.empty(); --n) {
        // The item leaves the queue before it runs, since the work may itself post or pump and so
        // change posted_.
        auto work = std::move(posted_.front());
        posted_.pop_front();
        work();
    }
    // Ticks may set or kill timers, so the loop walks a copy of the ids: a timer killed by an
    // earlier tick is skipped, and a new one waits for the next pump.
    std::vector<TimerId> ids;
    ids.reserve(timers_.size());
    for (const auto& [id, tick] : timers_) ids.push_back(id);
    for (const TimerId id : ids) {
        const auto it = timers_.find(id);
        if (it == timers_.end()) continue;
        // Runs a copy, because a tick that kills its own timer would otherwise destroy the
        // function being executed.
        const auto tick = it->second;
        tick();
    }
}

TimerId SimDesktop::SetTimer(std::function<void()> tick) {
    const TimerId id = next_timer_++;
    timers_[id] = std::move(tick);
    return id;
}

void SimDesktop::KillTimer(TimerId id) { timers_.erase(id); }

ProcessId SimDesktop::CreateProcess() {
    const ProcessId id = next_process_;
    next_process_ += 4;
    processes_[id];
    return id;
}

Hwnd SimDesktop::CreateWindow(std::string class_name, std::string title, Hwnd parent,
                              ProcessId owner, WindowProc proc) {
    // The handle and the slot must advance together, one step of 2 per push_back, or Find would
    // map handles to the wrong window.
    const Hwnd handle = next_window_;
    next_window_ += 2;
    windows_.push_back(std::make_unique<Window>(
        Window{std::move(class_name),
               std::move(title),
               parent,
               owner,
               proc ? std::make_shared<const WindowProc>(std::move(proc)) : nullptr,
               {}}));
    Siblings(parent).push_back(handle);
    return handle;
}

void SimDesktop::DestroyWindow(Hwnd window) {
    Window* w = Find(window);
    if (!w) return;
    // Copied because each child removes itself from w->children as it is destroyed.
    const std::vector<Hwnd> children = w->children;
    for (const Hwnd child : children) DestroyWindow(child);
    // w stays where it is while its children go: each window has its own place.
    std::vector<Hwnd>& siblings = Siblings(w->parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    // The slot is emptied, not erased, so later windows keep their slots. This comes last because
    // it frees w, whose parent is needed above.
    windows_[static_cast<std::size_t>((window - kFirstWindow) / 2)].reset();
}

void SimDesktop::BringToTop(Hwnd window) {
    const Window* w = Find(window);
    if (!w) return;
    std::vector<Hwnd>& siblings = Siblings(w->parent);
    const auto it = std::find(siblings.begin(), siblings.end(), window);
    // Moves the window to the front and keeps the order of the rest: a, b, c with c raised becomes
    // c, a, b. FindWindowEx then meets it first.
    std::rotate(siblings.begin(), it, it + 1);
}

void SimDesktop::SetTitle(Hwnd window, std::string title) {
    if (Window* w = Find(window)) w->title = std::move(title);
}

std::string SimDesktop::Title(Hwnd window) const {
    const Window* w = Find(window);
    return w ? w->title : std::string();
}

bool SimDesktop::IsWindow(Hwnd window) const { return Find(window) != nullptr; }

std::vector<Hwnd> SimDesktop::Children(Hwnd parent) const {
    if (parent == 0) return top_level_;
    const Window* w = Find(parent);
    return w ? w->children : std::vector<Hwnd>{};
}

std::string SimDesktop::ClassName(Hwnd window) const {
    const Window* w = Find(window);
    return w ? w->class_name : std::string();
}

// Addresses advance in multiples of 16 and leave at least 32 unused bytes after each block: a size
// of 20 moves next_address on by 48 + 16 = 64.
std::uint32_t SimDesktop::Allocate(ProcessId process, std::size_t size) {
    Process& p = processes_[process];
    const std::uint32_t address = p.next_address;
    p.blocks[address] = std::vector<std::uint8_t>(size, 0);
    // Keep blocks apart so that a read past a block's end fails as it would on a real page.
    p.next_address += static_cast<std::uint32_t>((size + 0x1F) & ~std::size_t{0xF}) + 0x10;
    return address;
}

bool SimDesktop::WriteMemory(ProcessId process, std::uint32_t address, const void* bytes,
                             std::size_t size) {
    auto pit = processes_.find(process);
    if (pit == processes_.end()) return false;
    auto& blocks = pit->second.blocks;
    auto block = blocks.upper_bound(address);
    if (block == blocks.begin()) return false;
    --block;
    const std::size_t offset = address - block->first;
    if (offset + size > block->second.size()) return false;
    std::memcpy(block->second.data() + offset, bytes, size);
    return true;
}

// Takes effect only for the address a block starts at. next_address does not go back, so a stale
// pointer fails to read instead of reaching a newer block.
void SimDesktop::Free(ProcessId process, std::uint32_t address) {
    auto pit = processes_.find(process);
    if (pit != processes_.end()) pit->second.blocks.erase(address);
}

void SimDesktop::Post(std::function<void()> work) { posted_.push_back(std::move(work)); }

}  // namespace desktop
