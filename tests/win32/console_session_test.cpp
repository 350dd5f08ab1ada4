// The scripted console sessions of tests/sessions, run with infobot.exe --console beside
// winclient.exe: a person's lines go through the bot's console to the client, and the room's
// lines come back from it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winsock2.h>

#include "program_folder.h"
#include "support/session_script.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using wintest::ProgramFolder;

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
        // The zeroed address asks for port 0, so the system picks a free one and getsockname reads
        // it back. Runs side by side do not collide.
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
                // Callers are served one after another, so a second one waits through the first
                // one's pause as well. The request is read but its content plays no part in the
                // answer.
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
        // Closing the listener makes the waiting accept fail, which ends the loop. A caller
        // already being served is answered first, so the join can take as long as the pause.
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
    Console(const fs::path& data_dir, int weather_port)
        : Console(L"--console --pace 0 --data-dir \"" + data_dir.wstring() +
                  L"\" --set weather_source=page --set weather_host=127.0.0.1:" +
                  std::to_wstring(weather_port)) {}
    // The program with these arguments.
    explicit Console(const std::wstring& arguments) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE child_in = nullptr, child_out = nullptr;
        CreatePipe(&child_in, &input_, &inherit, 0);
        CreatePipe(&output_pipe_, &child_out, &inherit, 0);
        // Handles are inherited by whatever child starts next, and one test runs two consoles at
        // once. A copy of input_ in either child would keep the first program's input from ever
        // ending.
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_pipe_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = child_in;
        si.hStdOutput = child_out;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring command =
            L"\"" + (ProgramFolder() / L"infobot.exe").wstring() + L"\" " + arguments;
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &si, &pi) != FALSE) {
            CloseHandle(pi.hThread);
            process_ = pi.hProcess;
        }
        CloseHandle(child_in);
        CloseHandle(child_out);
        // The reader starts even when the process did not: child_out is closed by then, so its
        // first read fails and the destructor can join without a check.
        reader_ = std::thread([this] { Read(); });
    }
    ~Console() {
        CloseInput();
        if (process_ != nullptr) {
            if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process_, 99);
            CloseHandle(process_);
        }
        // Joined after the process is gone, since its open output would hold the reader in
        // ReadFile; the pipe is closed last because the reader uses it.
        reader_.join();
        CloseHandle(output_pipe_);
    }

    bool started() const { return process_ != nullptr; }
    void Send(const std::string& line) {
        const std::string bytes = line + "\n";
        DWORD written = 0;
        WriteFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    void CloseInput() {
        // The member is null before the handle closes, so Exit followed by the destructor closes
        // it once.
        if (input_ != nullptr) CloseHandle(std::exchange(input_, nullptr));
    }
    // Waits for the program to end; returns its exit code.
    int Exit() {
        CloseInput();
        // Stays 99 when the program is still running after a minute. The process handle is kept
        // either way, for the destructor to wait on and close.
        DWORD code = 99;
        if (WaitForSingleObject(process_, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }
    infobot::test_support::SessionOutput& output() { return output_; }

private:
    void Read() {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(output_pipe_, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) {
            output_.Add(std::string_view(buffer, got));
        }
        // Marks the output as complete once the pipe ends. The help test leans on this: it waits
        // for a line that never comes and gets 0 back.
        output_.End();
    }

    HANDLE process_ = nullptr, input_ = nullptr, output_pipe_ = nullptr;
    infobot::test_support::SessionOutput output_;
    std::thread reader_;
};

// The parameter is a script's base name. It picks the .session file, goes into the data folder's
// name and becomes the end of the test's name.
class ConsoleSession : public ::testing::TestWithParam<std::string> {};

TEST_P(ConsoleSession, RunsAsScripted) {
    const fs::path data = fs::temp_directory_path() /
                          ("infobot-session-" + GetParam() + std::to_string(GetCurrentProcessId()));
    fs::remove_all(data);
    // Declared before the console, so it is destroyed after it and still answers while the bot
    // shuts down.
    SlowServer web(1500ms);
    Console console(data, web.port());
    ASSERT_TRUE(console.started());
    infobot::test_support::PlaySessionScript(
        ProgramFolder() / "sessions" / (GetParam() + ".session"), console);
    // The program may still hold files in the folder; with an error_code a failed removal does not
    // throw and fail the test.
    std::error_code ignored;
    fs::remove_all(data, ignored);
}

TEST(WindowsProgram, OneBotPerDataFolder) {
    const fs::path data =
        fs::temp_directory_path() / ("infobot-locked-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(data);
    const std::wstring arguments = L"--console --pace 0 --data-dir \"" + data.wstring() + L"\"";
    Console first(arguments);
    ASSERT_TRUE(first.started());
    // Started once it greets a newcomer.
    first.Send("/enter Bob");
    // Without this wait the second program might reach the data folder before the first, and the
    // exit codes below would change places.
    ASSERT_NE(first.output().WaitFor(R"(InfoBot: Bob type ".handle " and your handle(name))", 0),
              0u);
    Console second(arguments);
    EXPECT_EQ(second.Exit(), 1);
    EXPECT_EQ(first.Exit(), 0);
    std::error_code ignored;
    fs::remove_all(data, ignored);
}

TEST(WindowsProgram, HelpListsWhatThisBuildDoesAndItRefusesTheRest) {
    Console help(L"--help");
    EXPECT_EQ(help.Exit(), 0);
    // The whole text: a line that never comes is waited for until the output ends.
    EXPECT_EQ(help.output().WaitFor("(no such line)", 0), 0u);
    std::string text;
    for (const std::string& line : help.output().Lines()) text += line + "\n";
    for (const char* present : {"--console", "--headless", "--irc", "irc_sasl_password_file"}) {
        EXPECT_NE(text.find(present), std::string::npos) << present << "\n" << text;
    }
    EXPECT_EQ(text.find("--sample-pages"), std::string::npos) << text;
    // Refused before anything starts: what this build lacks, and options that cannot be met.
    for (const wchar_t* refused : {L"--sample-pages", L"--headless", L"--irc http://host/#room",
                                   L"--irc irc://host/#a,#b"}) {
        Console program(refused);
        // Code 2 sets a refused command line apart from the 1 that a second bot on one data folder
        // returns.
        EXPECT_EQ(program.Exit(), 2) << refused;
    }
}

// The lambda names each test after its script, as in
// Sessions/ConsoleSession.RunsAsScripted/long_reply. Such names may hold only letters, digits and
// underscores, so a new script's name must too.
INSTANTIATE_TEST_SUITE_P(Sessions, ConsoleSession,
                         ::testing::Values("registration", "room_control", "long_reply",
                                           "blocked_lookup", "lines_behind_slow_lookup"),
                         [](const auto& test) { return test.param; });

}  // namespace
