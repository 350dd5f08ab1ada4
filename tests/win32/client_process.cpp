/*
 * Runs winclient.exe as a child process with its standard input and output on pipes, and lets a
 * test talk to it in lines. The constructor makes the pipes, starts the child and a reader thread,
 * then polls until the child's frame window holds a room with a chat view. The reader cuts the
 * output into lines under a mutex, and the test thread takes copies of them while PumpUntil keeps
 * its Desktop serviced. Finish ends it all in a fixed order: input closed, process waited for,
 * reader joined, output closed.
 */
#include "client_process.h"

#include <algorithm>
#include <chrono>

#include "desktop/chat_view.h"
#include "desktop/client_layout.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace wintest {
namespace {

std::wstring ClientPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    dir.resize(dir.find_last_of(L'\\') + 1);
    return dir + L"winclient.exe";
}

std::wstring Wide(const std::string& text) {
    std::wstring out;
    // The step through unsigned char stops sign extension: byte 0xE9 becomes U+00E9, not 0xFFE9.
    // Bytes are widened one by one, so UTF-8 is not decoded.
    for (const char c : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool PumpUntil(desktop::Desktop& desktop, const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    for (;;) {
        desktop.Pump();
        // Tested before the deadline, so even with seconds at 0 there is one pump and one check.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(5);
    }
}

ClientProcess::ClientProcess(const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, child_out = nullptr, in = nullptr, out = nullptr;
    if (CreatePipe(&child_in, &in, &inherit, 0) == FALSE) return;
    if (CreatePipe(&out, &child_out, &inherit, 0) == FALSE) return;
    // The child must not inherit our ends: with its own copy of the write end it would never see
    // its input close.
    SetHandleInformation(in, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in;
    si.hStdOutput = child_out;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + ClientPath() + L"\" " + Wide(arguments);
    PROCESS_INFORMATION pi{};
    const BOOL created = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &si, &pi);
    // The child has its own copies now. Left open here, child_out would keep ReadFile in
    // ReadOutput waiting after the child has ended.
    CloseHandle(child_in);
    CloseHandle(child_out);
    input_ = in;
    output_ = out;
    // The pipe ends are stored by now, so Finish closes them though no process or reader exists.
    if (created == FALSE) return;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    process_id_ = pi.dwProcessId;
    reader_ = std::thread([this] { ReadOutput(); });
    // Its own main window, not some other program's, once the room window is in it.
    namespace layout = desktop::layout;
    const std::wstring frame_class = Wide(layout::kFrameClass);
    const auto in_room = [&](HWND frame) {
        const HWND mdi =
            FindWindowExW(frame, nullptr, Wide(layout::kMdiClientClass).c_str(), nullptr);
        const HWND room = FindWindowExW(mdi, nullptr, Wide(layout::kChildClass).c_str(), nullptr);
        return room != nullptr &&
               FindWindowExW(room, nullptr, Wide(desktop::kChatViewClass).c_str(), nullptr) !=
                   nullptr;
    };
    for (int i = 0; i < 2000 && frame_ == 0; ++i) {
        for (HWND w = FindWindowExW(nullptr, nullptr, frame_class.c_str(), nullptr); w != nullptr;
             w = FindWindowExW(nullptr, w, frame_class.c_str(), nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == process_id_ && in_room(w)) frame_ = reinterpret_cast<desktop::Hwnd>(w);
        }
        if (frame_ == 0) Sleep(5);
    }
}

ClientProcess::~ClientProcess() { Finish(); }

void ClientProcess::Send(const std::string& line) {
    const std::string bytes = line + "\n";
    DWORD written = 0;
    if (input_ != nullptr) {
        WriteFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

void ClientProcess::ReadOutput() {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(output_, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) {
        pending.append(buffer, got);
        // A read may bring several lines or part of one: "ab\ncd" stores "ab" and leaves "cd" in
        // pending for the next read.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending.erase(0, end + 1);
            const std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
    }
}

std::vector<std::string> ClientProcess::Lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
}

bool ClientProcess::WaitForLine(desktop::Desktop& desktop, const std::string& line,
                                double seconds) {
    return PumpUntil(
        desktop,
        [&] {
            const auto lines = Lines();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        },
        seconds);
}

int ClientProcess::Finish() {
    if (input_ != nullptr) {
        CloseHandle(input_);
        input_ = nullptr;
    }
    DWORD code = 1;
    if (process_ != nullptr) {
        if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 99);
        // TerminateProcess only begins the ending; without this wait the exit code could still
        // read as STILL_ACTIVE.
        WaitForSingleObject(process_, 10000);
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        process_ = nullptr;
    }
    // The reader uses output_ until the pipe breaks, so the handle is closed only after the join.
    if (reader_.joinable()) reader_.join();
    if (output_ != nullptr) {
        CloseHandle(output_);
        output_ = nullptr;
    }
    return static_cast<int>(code);
}

}  // namespace wintest
