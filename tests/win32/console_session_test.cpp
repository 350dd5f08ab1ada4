// The scripted console sessions of tests/sessions, run with infobot.exe --console beside
// winclient.exe: a person's lines go through the bot's console to the client, and the room's
// lines come back from it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winsock2.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path ProgramFolder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return fs::path(path).parent_path();
}

// Answers every request with a 404 once a pause has passed: a lookup of it blocks the bot.
class SlowServer {
public:
    explicit SlowServer(std::chrono::milliseconds pause) : pause_(pause) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        int size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const SOCKET client = accept(listener_, nullptr, nullptr);
                if (client == INVALID_SOCKET) return;
                char buffer[4096];
                recv(client, buffer, sizeof buffer, 0);
                std::this_thread::sleep_for(pause_);
                const std::string reply =
                    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                send(client, reply.data(), static_cast<int>(reply.size()), 0);
                shutdown(client, SD_SEND);
                closesocket(client);
            }
        });
    }
    ~SlowServer() {
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }
    int port() const { return port_; }

private:
    std::chrono::milliseconds pause_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
};

// infobot.exe --console as a child process.
class Console {
public:
    Console(const fs::path& data_dir, int weather_port) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE child_in = nullptr, child_out = nullptr;
        CreatePipe(&child_in, &input_, &inherit, 0);
        CreatePipe(&output_, &child_out, &inherit, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = child_in;
        si.hStdOutput = child_out;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring command = L"\"" + (ProgramFolder() / L"infobot.exe").wstring() +
                               L"\" --console --pace 0 --data-dir \"" + data_dir.wstring() +
                               L"\" --set weather_source=page --set weather_host=127.0.0.1:" +
                               std::to_wstring(weather_port);
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &si, &pi) != FALSE) {
            CloseHandle(pi.hThread);
            process_ = pi.hProcess;
        }
        CloseHandle(child_in);
        CloseHandle(child_out);
        reader_ = std::thread([this] { Read(); });
    }
    ~Console() {
        CloseInput();
        if (process_ != nullptr) {
            if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process_, 99);
            CloseHandle(process_);
        }
        reader_.join();
        CloseHandle(output_);
    }

    bool started() const { return process_ != nullptr; }
    void Send(const std::string& line) {
        const std::string bytes = line + "\n";
        DWORD written = 0;
        WriteFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    void CloseInput() {
        if (input_ != nullptr) CloseHandle(std::exchange(input_, nullptr));
    }
    // Waits for line at or after position from; returns its position + 1, or 0.
    std::size_t WaitFor(const std::string& line, std::size_t from) {
        std::unique_lock lock(mutex_);
        std::size_t found = 0;
        changed_.wait_for(lock, 60s, [&] {
            for (std::size_t i = from; i < lines_.size(); ++i) {
                if (lines_[i] == line) {
                    found = i + 1;
                    return true;
                }
            }
            return ended_;
        });
        return found;
    }
    // Waits for the program to end; returns its exit code.
    int Exit() {
        CloseInput();
        DWORD code = 99;
        if (WaitForSingleObject(process_, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }
    std::vector<std::string> Lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    void Read() {
        std::string pending;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(output_, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) {
            pending.append(buffer, got);
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, end);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                pending.erase(0, end + 1);
                const std::lock_guard lock(mutex_);
                lines_.push_back(std::move(line));
                changed_.notify_all();
            }
        }
        const std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    HANDLE process_ = nullptr, input_ = nullptr, output_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

std::string Show(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "  " + line.substr(0, 160) + "\n";
    return out;
}

class ConsoleSession : public ::testing::TestWithParam<std::string> {};

TEST_P(ConsoleSession, RunsAsScripted) {
    const fs::path script = ProgramFolder() / "sessions" / (GetParam() + ".session");
    std::ifstream in(script, std::ios::binary);
    ASSERT_TRUE(in) << "no " << script.string();
    const fs::path data = fs::temp_directory_path() /
                          ("infobot-session-" + GetParam() + std::to_string(GetCurrentProcessId()));
    fs::remove_all(data);
    SlowServer web(1500ms);
    Console console(data, web.port());
    ASSERT_TRUE(console.started());
    std::size_t at = 0;
    std::vector<std::string> absent;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 2 || line[0] == '#') continue;
        const std::string text = line.substr(2);
        switch (line[0]) {
            case '>':
                console.Send(text);
                break;
            case '<': {
                const std::size_t found = console.WaitFor(text, at);
                ASSERT_NE(found, 0u)
                    << script.filename().string() << ":" << number << ": the room never showed\n  "
                    << text.substr(0, 160) << "\nafter line " << at << "; it showed:\n"
                    << Show(console.Lines());
                at = found;
                break;
            }
            case '-':
                absent.push_back(text);
                break;
            case '=':
                EXPECT_EQ(console.Exit(), std::stoi(text)) << Show(console.Lines());
                break;
            default:
                FAIL() << script.filename().string() << ":" << number << ": what is " << line;
        }
    }
    for (const std::string& shown : console.Lines()) {
        for (const std::string& text : absent) {
            EXPECT_EQ(shown.find(text), std::string::npos) << shown;
        }
    }
    std::error_code ignored;
    fs::remove_all(data, ignored);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ConsoleSession,
                         ::testing::Values("registration", "room_control", "long_reply",
                                           "blocked_lookup"),
                         [](const auto& test) { return test.param; });

}  // namespace
