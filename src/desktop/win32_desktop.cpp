#include "desktop/win32_desktop.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "desktop/chat_view_record.h"

// windows.h comes last: it defines SendMessage, FindWindowEx and the message numbers as
// macros, which would rename the interface above.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef SendMessage
#undef FindWindowEx
#undef GetWindowText
#undef GetWindowTextLength

namespace desktop {
namespace {

HWND ToHwnd(Hwnd window) { return reinterpret_cast<HWND>(window); }

// A client that hangs must not hang the bot: a message it does not answer within this
// time gets the answer 0, as a missing window does.
constexpr UINT kAnswerTimeoutMs = 5000;

LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                            kAnswerTimeoutMs, &answer) == 0) {
        return 0;
    }
    return static_cast<LRESULT>(answer);
}

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), 1u << 30));
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
    return out;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(wide.size(), 1u << 28));
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), length, nullptr, nullptr);
    }
    return out;
}

// A window's text through its own WM_GETTEXT, as UTF-8.
std::string MessageText(HWND window) {
    const LRESULT length = Send(window, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(copied, 0, length)));
    return Utf8(text);
}

// A window's title, without a message to it, as UTF-8.
std::string TitleText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::clamp(copied, 0, length)));
    return Utf8(text);
}

// Copies text into the caller's buffer of size bytes as the Win32 calls do: cut on a
// character boundary, zero-terminated; returns the bytes copied.
std::size_t CopyOut(const std::string& text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const std::size_t n = infobot::Utf8PrefixLength(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

}  // namespace

Win32Desktop::~Win32Desktop() {
    if (reader_process_ != 0) CloseHandle(reader_process_);
}

Hwnd Win32Desktop::FindWindowEx(Hwnd parent, Hwnd child_after, std::string_view class_name) {
    const std::wstring name = Wide(class_name);
    // Parent 0 searches the top-level windows, as the bridge expects; HWND_MESSAGE-only
    // windows are never meant.
    return reinterpret_cast<Hwnd>(
        FindWindowExW(ToHwnd(parent), ToHwnd(child_after), name.c_str(), nullptr));
}

LResult Win32Desktop::SendMessage(Hwnd window, std::uint32_t message, WParam wparam,
                                  LParam lparam) {
    const HWND hwnd = ToHwnd(window);
    // A window that is gone fails the send itself; only the handle that would reach every
    // top-level window is turned away first.
    if (hwnd == nullptr || hwnd == HWND_BROADCAST) return 0;
    switch (message) {
        case WM_SETTEXT: {
            const std::wstring text =
                Wide(lparam != 0 ? reinterpret_cast<const char*>(lparam) : "");
            return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        case WM_GETTEXTLENGTH:
            // An empty box (the common case: the bot waits for it) in one message.
            if (Send(hwnd, WM_GETTEXTLENGTH, 0, 0) <= 0) return 0;
            return static_cast<LResult>(MessageText(hwnd).size());
        case WM_GETTEXT:
            return static_cast<LResult>(
                CopyOut(MessageText(hwnd), reinterpret_cast<char*>(lparam), wparam));
        case CV_SETREADINDEX:
            // Nothing waits for the answer: one call instead of a round trip to the client.
            return PostMessageW(hwnd, message, wparam, lparam) != FALSE ? 1 : 0;
        case CV_GETLINE:
            if (lparam == 0 || wparam > UINT32_MAX) return 0;
            return ReadLineRecord(window, static_cast<std::uint32_t>(wparam),
                                  reinterpret_cast<ChatViewLine*>(lparam));
        default:
            return Send(hwnd, message, wparam, lparam);
    }
}

LResult Win32Desktop::ReadLineRecord(Hwnd view, std::uint32_t index, ChatViewLine* line) {
    const auto address = static_cast<std::uint64_t>(Send(ToHwnd(view), CV_GETLINERECORD, index, 0));
    if (address == 0) return 0;
    if (address == kLineRecordGone) return CV_LINEGONE;
    // Most lines are short: the header and both fields come in one read, which may go on past
    // the record as far as the page it starts on (past that the memory may not be there).
    constexpr std::uint64_t kPage = 4096;
    constexpr std::uint64_t kFirstRead = 1024;
    const auto first_read = static_cast<std::size_t>(
        std::max<std::uint64_t>(kLineRecordHeader, std::min(kPage - address % kPage, kFirstRead)));
    std::string bytes(first_read, '\0');
    // A record that cannot be read is a line the reader has lost.
    if (!ReadFromView(view, address, bytes.data(), bytes.size())) return CV_LINEGONE;
    std::uint32_t header[3] = {};
    std::memcpy(header, bytes.data(), sizeof header);
    if (header[0] != index || header[1] > kLineRecordMaxField || header[2] > kLineRecordMaxField) {
        return CV_LINEGONE;
    }
    const std::size_t size = kLineRecordHeader + header[1] + header[2];
    if (size > bytes.size()) {
        const std::size_t have = bytes.size();
        bytes.resize(size);
        if (!ReadFromView(view, address + have, bytes.data() + have, size - have)) {
            return CV_LINEGONE;
        }
    }
    const std::string_view fields = std::string_view(bytes).substr(kLineRecordHeader);
    line->sender = infobot::DecodeText(fields.substr(0, header[1]));
    line->text = infobot::DecodeText(fields.substr(header[1], header[2]));
    return 1;
}

bool Win32Desktop::ReadFromView(Hwnd view, std::uint64_t address, void* buffer, std::size_t size) {
    // The view's process stays open from line to line (opening it costs as much as a read);
    // a read that fails opens it again once, in case the view is another process's now.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (view != reader_view_ || reader_process_ == 0) {
            if (reader_process_ != 0) CloseHandle(std::exchange(reader_process_, 0));
            ProcessId pid = 0;
            GetWindowThreadProcessId(view, &pid);
            reader_process_ = pid == 0 ? 0 : OpenProcess(PROCESS_VM_READ, false, pid);
            reader_view_ = view;
            if (reader_process_ == 0) return false;
        }
        if (ReadProcessMemory(reader_process_, address, buffer, size, nullptr)) return true;
        reader_view_ = 0;
    }
    return false;
}

int Win32Desktop::GetWindowTextLength(Hwnd window) {
    return static_cast<int>(TitleText(ToHwnd(window)).size());
}

int Win32Desktop::GetWindowText(Hwnd window, char* buffer, int max_count) {
    if (max_count <= 0) return 0;
    return static_cast<int>(
        CopyOut(TitleText(ToHwnd(window)), buffer, static_cast<std::size_t>(max_count)));
}

std::uint32_t Win32Desktop::GetWindowThreadProcessId(Hwnd window, ProcessId* process_id) {
    DWORD pid = 0;
    const DWORD thread = ::GetWindowThreadProcessId(ToHwnd(window), &pid);
    if (process_id != nullptr) *process_id = thread == 0 ? 0 : pid;
    return thread;
}

ProcessHandle Win32Desktop::OpenProcess(std::uint32_t access, bool inherit, ProcessId id) {
    return reinterpret_cast<ProcessHandle>(::OpenProcess(access, inherit ? TRUE : FALSE, id));
}

bool Win32Desktop::ReadProcessMemory(ProcessHandle process, std::uint64_t address, void* buffer,
                                     std::size_t size, std::size_t* bytes_read) {
    SIZE_T read = 0;
    const bool ok =
        ::ReadProcessMemory(reinterpret_cast<HANDLE>(process), reinterpret_cast<LPCVOID>(address),
                            buffer, size, &read) != FALSE &&
        read == size;
    if (bytes_read != nullptr) *bytes_read = ok ? size : 0;
    return ok;
}

bool Win32Desktop::CloseHandle(ProcessHandle handle) {
    return handle != 0 && ::CloseHandle(reinterpret_cast<HANDLE>(handle)) != FALSE;
}

void Win32Desktop::Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::vector<TimerId> ids;
    ids.reserve(timers_.size());
    for (const auto& [id, tick] : timers_) ids.push_back(id);
    for (const TimerId id : ids) {
        const auto it = timers_.find(id);
        if (it == timers_.end()) continue;
        const auto tick = it->second;
        tick();
    }
}

TimerId Win32Desktop::SetTimer(std::function<void()> tick) {
    const TimerId id = next_timer_++;
    timers_[id] = std::move(tick);
    return id;
}

void Win32Desktop::KillTimer(TimerId id) { timers_.erase(id); }

}  // namespace desktop
