// infobot.exe in window mode: Form1 beside winclient.exe, the room's people played through
// the program's standard input, and closing Form1 running the shut-down sequence.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

// clang-format off
#include "win32_form/wide_text.h"
#include <commctrl.h>
// clang-format on

#include "program_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using wintest::ProgramFolder;

// infobot.exe as a child process; what it (and the client it starts) writes is kept.
class Program {
public:
    // Makes one pipe for the child's input and one for its output and errors together, starts the
    // child, then starts a thread that gathers the output. If the child can't be started, process_
    // stays null, which started() reports.
    explicit Program(const std::wstring& arguments) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE child_in = nullptr, child_out = nullptr;
        CreatePipe(&child_in, &input_, &inherit, 0);
        CreatePipe(&output_, &child_out, &inherit, 0);
        // Both ends were made inheritable, but the child may get only its own. If it also held the
        // writing end of its input pipe, closing input_ here would not bring that input to an end.
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = child_in;
        si.hStdOutput = child_out;
        si.hStdError = child_out;
        // CreateProcessW may write into the command line, so it needs a buffer of its own that
        // isn't const. The quotes allow for spaces in the folder's path.
        std::wstring command =
            L"\"" + (ProgramFolder() / L"infobot.exe").wstring() + L"\" " + arguments;
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &si, &pi) != FALSE) {
            CloseHandle(pi.hThread);
            process_ = pi.hProcess;
            id_ = pi.dwProcessId;
        }
        // The child has its own copies by now. Were child_out left open here, the reader would
        // never see the end of the output.
        CloseHandle(child_in);
        CloseHandle(child_out);
        // Reads all the time, so the child can't stall on a full pipe. Started in the
        // constructor's body, when mutex_ and output_text_, declared after reader_, already exist.
        reader_ = std::thread([this] {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(output_, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) {
                const std::lock_guard lock(mutex_);
                output_text_.append(buffer, got);
            }
        });
    }
    // Ends a child that is still running, so a failed test leaves none behind. The reader must be
    // joined before output_ is closed and the members it uses go away.
    ~Program() {
        if (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_, 1);
        }
        if (input_ != nullptr) CloseHandle(input_);
        if (process_ != nullptr) {
            WaitForSingleObject(process_, 10000);
            CloseHandle(process_);
        }
        // The client may still hold the output open for a moment.
        CancelIoEx(output_, nullptr);
        reader_.join();
        CloseHandle(output_);
    }
    // The reader thread holds this object's address and the handles have one owner, so it can't be
    // copied.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return process_ != nullptr; }
    DWORD id() const { return id_; }
    // The newline completes the line for a child that reads its input line by line.
    void Type(const std::string& line) {
        const std::string bytes = line + "\n";
        DWORD written = 0;
        WriteFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    // Returns a copy taken under the lock, as the reader may be appending at the same time.
    std::string Output() {
        const std::lock_guard lock(mutex_);
        return output_text_;
    }
    // Its exit code once it has ended within seconds, else -1.
    int WaitForExit(int seconds) {
        if (WaitForSingleObject(process_, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0) {
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    // Shared with the reader thread; touch it only with mutex_ held.
    std::string output_text_;
};

// Polls done every 20 ms and returns false once the limit has passed. The condition is tested
// before the clock, so it is tried at least once.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Sleep(20);
    }
    return true;
}

TEST(WindowMode, Form1ShowsTheRoomsChangesAndClosingSavesThem) {
    const fs::path data = fs::temp_directory_path() / "infobot-window-mode";
    // Records left by an earlier run would spoil the count of one row and the check of the saved
    // file.
    fs::remove_all(data);
    fs::create_directories(data);
    Program program(L"--pace 0 --data-dir \"" + data.wstring() + L"\"");
    ASSERT_TRUE(program.started());

    HWND form = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        // Other windows may have the same class and title, so only one owned by the started
        // process is taken. The search is repeated until that window exists and is visible.
        for (HWND w = FindWindowExW(nullptr, nullptr, L"InfoBotForm1", L"Form1"); w != nullptr;
             w = FindWindowExW(nullptr, w, L"InfoBotForm1", L"Form1")) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == program.id()) form = w;
        }
        return form != nullptr && IsWindowVisible(form);
    })) << program.Output();
    EXPECT_NE(GetWindowLongPtrW(form, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // Nothing is typed until the program reports that it has loaded.
    ASSERT_TRUE(WaitFor([&] {
        return program.Output().find("[info bot] - Loaded") != std::string::npos;
    })) << program.Output();

    program.Type("/enter Bob");
    program.Type("/as Bob");
    program.Type(".handle Bob");
    HWND table = FindWindowExW(form, nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_NE(table, nullptr);
    // The typed lines are handled in another process at its own pace, so the row is waited for.
    EXPECT_TRUE(WaitFor([&] { return SendMessageW(table, LVM_GETITEMCOUNT, 0, 0) == 1; }))
        << program.Output();

    // Posted rather than sent, so the test doesn't block inside the form's closing; the wait for
    // the exit code follows the shut-down instead.
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(30), 0) << program.Output();
    std::string saved;
    {
        // The inner block closes the file before remove_all, since Windows may refuse to delete
        // one that is still open.
        std::ifstream records(data / "Records.txt", std::ios::binary);
        std::string line;
        while (std::getline(records, line)) saved += line + "\n";
    }
    EXPECT_NE(saved.find("\"Bob\""), std::string::npos) << saved;
    fs::remove_all(data);
}

}  // namespace
