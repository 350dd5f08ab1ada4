// Window mode on Windows: Form1, made of the system's own controls, beside the Windows test
// client (winclient.exe, from the program's folder). In the local room the client reads the
// room's people from this program's standard input (/as, /enter, /leave, lines to say), as
// the console does; with --irc it serves the IRC channel. Closing Form1 runs the shut-down
// sequence.

#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <utility>

#include "app/desktop_mode.h"
#include "app/exit_codes.h"
#include "app/options.h"
#include "app/session.h"
#include "app/stop_signals.h"
#include "chat/bot.h"
#include "form1/form1_model.h"
#include "win32_form/client_placement.h"
#include "win32_form/form1_window.h"
#include "win32_form/wide_text.h"
// The desktop interface has methods of these names.
#undef FindWindowEx
#undef SendMessage

namespace infobot {
namespace {

// How long the client gets to put up its room window.
constexpr auto kClientStart = std::chrono::seconds(30);
constexpr double kForever = 1e12;

// The test client as a child process sharing this program's standard handles, so a person
// at the console plays the room's people through it. Ended with this program.
class Client {
public:
    explicit Client(const Options& options) {
        std::wstring command = ClientCommand(options, false);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &si, &pi) == FALSE) {
            return;
        }
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
    }
    ~Client() {
        if (process_ == nullptr) return;
        // Asked to close, it signs off from an IRC channel (within 5 s) and ends.
        if (const HWND frame = Frame(); frame != nullptr) PostMessageW(frame, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_, 6000) == WAIT_TIMEOUT) TerminateProcess(process_, 0);
        CloseHandle(process_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool started() const { return process_ != nullptr; }
    DWORD id() const { return process_ != nullptr ? GetProcessId(process_) : 0; }
    bool running() const {
        return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
    }
    // The client's main window, or nullptr.
    HWND Frame() const { return win32::FindClientFrame(id()); }

private:
    HANDLE process_ = nullptr;
};

}  // namespace

int RunDesktop(int /*argc*/, char** /*argv*/, const Options& options) {
    InstallStopSignals();
    Session session(options, std::cerr, [] {
        // ".exit" from the bot's own account: at once, no shut-down.
        std::cerr.flush();
        std::_Exit(kExitOk);
    });
    if (!session.ok()) return session.data_refused() ? kExitDataRefused : kExitUsage;
    Client client(options);
    if (!client.started()) {
        session.log().Write(LogLevel::kError, "cannot start winclient.exe beside the program");
        return kExitDataRefused;
    }
    BotHost& host = session.host();
    Bot& bot = session.bot();

    win32::Form1Window form(bot.state());
    bool close_asked = false;
    // A window event while the bot is inside a chat line runs once the line is done.
    form.events.busy = [&bot] { return bot.intake().busy(); };
    form.events.post = [&host](std::function<void()> task) { host.Post(std::move(task)); };
    form.on_save = [&] {
        const bool saved = bot.Save();
        // The failure's reason is in the log already.
        if (saved) session.log().Write(LogLevel::kInfo, std::string(form1::kSavedLog));
        form.NoteSave(saved);
    };
    form.log = session.log().Callback();
    form.on_edit = [&bot] { bot.TryCommitChanges(); };
    form.on_close = [&close_asked] { close_asked = true; };
    const auto refresh = [&] {
        form.Refresh();
        SetWindowTextW(form.Text1, win32::Wide(bot.aol().Text1).c_str());
    };
    bot.intake().after_line = refresh;
    const auto pump_until = [&](const std::function<bool()>& done) {
        session.PumpUntil([&] { return done() || StopRequested(); }, kForever);
    };

    // The window shows while the client opens its room; the bot starts once it is open.
    form.Show();
    const auto started = std::chrono::steady_clock::now();
    pump_until([&] {
        return session.InRoom() || close_asked || !client.running() ||
               std::chrono::steady_clock::now() - started > kClientStart;
    });
    if (!session.InRoom()) {
        bot.intake().after_line = nullptr;
        if (StopRequested() || close_asked) return kExitOk;
        session.log().Write(LogLevel::kError, "winclient.exe did not open its room window");
        return kExitDataRefused;
    }
    if (!bot.StartUp()) {
        bot.intake().after_line = nullptr;
        MessageBoxW(form.hwnd(), win32::Wide("The bot cannot start: " + bot.last_error()).c_str(),
                    L"infobot", MB_ICONERROR | MB_OK);
        return kExitDataRefused;
    }
    session.LogStarted();
    if (const HWND frame = client.Frame()) win32::PlaceBesideClient(form, frame);
    refresh();

    pump_until([&] {
        host.RunPosted();
        return close_asked && !bot.intake().busy();
    });
    if (StopRequested()) bot.RequestStop();
    const bool saved = form1::Close([&] { form.Hide(); }, [&] { return bot.ShutDown(); });
    pump_until([&] { return bot.Idle(); });
    bot.intake().after_line = nullptr;
    if (!saved) {
        MessageBoxW(nullptr,
                    win32::Wide("The data files could not be saved: " + bot.last_error() +
                                "\nThe changes are kept in the journal and come back at the "
                                "next start.")
                        .c_str(),
                    L"infobot", MB_ICONERROR | MB_OK);
    }
    return saved ? kExitOk : kExitDataRefused;
}

}  // namespace infobot
