// Console mode on Windows: the bot sits beside the Windows test client (winclient.exe, from
// the program's folder), which runs the local room or serves the IRC channel of --irc. The lines
// typed here that play the room's people (/as, /enter, /leave and anything said) go on to the
// client's standard input as they come, also while the bot is busy with a line, and the room's
// lines come back from its standard output; /tick, /untick, /save, /help and /quit are the
// console's own and run once the bot has handled everything said before them.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/console.h"
#include "app/console_input.h"
#include "app/exit_codes.h"
#include "app/headless.h"
#include "app/options.h"
#include "app/session.h"
#include "app/stop_signals.h"
#include "bot/file_io.h"
#include "chat/bot.h"
#include "common/text.h"
#include "win32_form/wide_text.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The desktop interface has methods of these names.
#undef FindWindowEx
#undef SendMessage

namespace infobot {
namespace {

// How long the client gets to put up its room window.
constexpr auto kClientStart = std::chrono::seconds(30);
constexpr double kForever = 1e12;
// The client's answer to "/sync N" on its standard output.
constexpr std::string_view kSyncMark = "\x01sync ";

constexpr char kHelp[] =
    "console commands:\n"
    "  /as NAME      later lines are said by NAME\n"
    "  /enter NAME   NAME enters the room\n"
    "  /leave NAME   NAME leaves the room\n"
    "  /tick N       tick switch N (1 to 21)\n"
    "  /untick N     untick switch N\n"
    "  /save         save the data files\n"
    "  /quit         save, say goodbye and end (so does the end of input)\n"
    "  /help         this list\n"
    "  //TEXT        say /TEXT\n"
    "any other line is said in the room\n";

// The test client as a child process: lines to its standard input, the room's lines from
// its standard output to out.
class ClientChild {
public:
    // hidden: without a window on the screen.
    ClientChild(const Options& options, std::ostream& out, bool hidden = false) : out_(out) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE child_in = nullptr, child_out = nullptr;
        if (CreatePipe(&child_in, &input_, &inherit, 0) == FALSE) return;
        if (CreatePipe(&output_, &child_out, &inherit, 0) == FALSE) {
            CloseHandle(child_in);
            return;
        }
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = child_in;
        si.hStdOutput = child_out;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring command = ClientCommand(options, hidden);
        PROCESS_INFORMATION pi{};
        const BOOL created = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &si, &pi);
        CloseHandle(child_in);
        CloseHandle(child_out);
        if (created == FALSE) return;
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        reader_ = std::thread([this] { ReadOutput(); });
    }
    ~ClientChild() { Finish(); }
    ClientChild(const ClientChild&) = delete;
    ClientChild& operator=(const ClientChild&) = delete;

    bool started() const { return process_ != nullptr; }
    bool running() const {
        return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
    }

    void Send(std::string_view line) {
        const std::lock_guard lock(write_mutex_);
        if (input_ == nullptr) return;
        std::string bytes(line);
        bytes += '\n';
        DWORD written = 0;
        WriteFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }

    // Asks the client to answer once it has handled every line sent so far; returns the
    // number to wait for with Synced.
    std::uint64_t RequestSync() {
        const std::uint64_t n = ++sync_sent_;
        Send("/sync " + std::to_string(n));
        return n;
    }
    bool Synced(std::uint64_t n) const { return sync_seen_.load() >= n || ended_.load(); }

    // Closes its input (the client ends at the end of its input) and waits for it.
    void Finish() {
        {
            const std::lock_guard lock(write_mutex_);
            if (input_ != nullptr) CloseHandle(std::exchange(input_, nullptr));
        }
        if (process_ != nullptr) {
            if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process_, 1);
            CloseHandle(std::exchange(process_, nullptr));
        }
        if (reader_.joinable()) reader_.join();
        if (output_ != nullptr) CloseHandle(std::exchange(output_, nullptr));
    }

private:
    void ReadOutput() {
        std::string pending;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(output_, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) {
            pending.append(buffer, got);
            std::size_t start = 0;
            for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                std::string_view line(pending.data() + start, end - start);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                if (line.starts_with(kSyncMark)) {
                    line.remove_prefix(kSyncMark.size());
                    std::uint64_t n = 0;
                    std::from_chars(line.data(), line.data() + line.size(), n);
                    sync_seen_ = n;
                    continue;
                }
                out_ << line << "\n";
            }
            out_.flush();
            pending.erase(0, start);
        }
        ended_ = true;
    }

    std::ostream& out_;
    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    std::mutex write_mutex_;
    std::thread reader_;
    std::uint64_t sync_sent_ = 0;
    std::atomic<std::uint64_t> sync_seen_{0};
    std::atomic<bool> ended_{false};
};

// Reads the console's input on a thread of its own: lines for the room go straight on to
// the client, so that they are said while the bot is busy; a console command waits there
// until the main thread has run it, so it keeps its place among the lines. The thread may
// sit in a read until the process ends, so what it shares outlives the router.
class InputRouter {
public:
    explicit InputRouter(ClientChild& client) : shared_(std::make_shared<Shared>()) {
        shared_->client = &client;
        std::thread([shared = shared_] { Run(*shared); }).detach();
    }
    ~InputRouter() {
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->client = nullptr;
        }
        shared_->changed.notify_all();
    }
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    // The console command waiting to run, if any; ended tells whether the input has ended
    // with nothing left to run.
    std::optional<ConsoleInput> TakeCommand(bool& ended) {
        const std::lock_guard lock(shared_->mutex);
        ended = shared_->ended && !shared_->command;
        return shared_->command;
    }
    // Lets the reader go on after the command taken.
    void CommandDone() {
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->command.reset();
        }
        shared_->changed.notify_all();
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        ClientChild* client = nullptr;  // none once the console is done
        std::optional<ConsoleInput> command;
        bool ended = false;
    };

    static void Run(Shared& shared) {
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        std::string pending;
        char buffer[4096];
        DWORD got = 0;
        bool more = true;
        while (more) {
            more = ReadFile(in, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0;
            if (more) {
                pending.append(buffer, got);
            } else if (!pending.empty()) {
                pending += '\n';  // the last line without a line break
            }
            std::size_t start = 0;
            for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                std::string line = pending.substr(start, end - start);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!Route(shared, DecodeText(line))) return;
            }
            pending.erase(0, start);
        }
        const std::lock_guard lock(shared.mutex);
        shared.ended = true;
    }

    // Sends line on or hands it to the main thread; false once the console is done.
    static bool Route(Shared& shared, std::string line) {
        using Kind = ConsoleInput::Kind;
        std::replace(line.begin(), line.end(), '\0', ' ');
        std::unique_lock lock(shared.mutex);
        if (shared.client == nullptr) return false;
        ConsoleInput in = ParseConsoleInput(line);
        switch (in.kind) {
            case Kind::kNothing:
                return true;
            case Kind::kSay:
            case Kind::kAs:
            case Kind::kEnter:
            case Kind::kLeave:
                // The room's people are the client's.
                shared.client->Send(line);
                return true;
            default:
                break;
        }
        shared.command = std::move(in);
        shared.changed.wait(lock, [&] { return !shared.command || shared.client == nullptr; });
        return shared.client != nullptr;
    }

    std::shared_ptr<Shared> shared_;
};

// Runs a console command; returns false when the console is to end.
bool RunCommand(const ConsoleInput& in, Bot& bot, std::ostream& feedback) {
    using Kind = ConsoleInput::Kind;
    if (in.kind == Kind::kTick || in.kind == Kind::kUntick) {
        if (in.number == 0) {
            feedback << "refused: " << in.word << " needs a switch number from 1 to "
                     << kSwitchCount << "\n";
        } else {
            const bool tick = in.kind == Kind::kTick;
            bot.state().SetCheck(in.number, tick);
            feedback << "switch " << in.number << " ("
                     << kSwitches[static_cast<std::size_t>(in.number)].caption << ") "
                     << (tick ? "ticked" : "unticked") << "\n";
        }
    } else if (in.kind == Kind::kSave || in.kind == Kind::kQuit || in.kind == Kind::kHelp) {
        if (!in.text.empty()) {
            feedback << "refused: " << in.word << " takes nothing after it\n";
        } else if (in.kind == Kind::kQuit) {
            return false;
        } else if (in.kind == Kind::kHelp) {
            feedback << kHelp;
        } else if (bot.Save()) {
            feedback << "saved Records.txt, banned.txt and quotes.txt in "
                     << file_io::PathText(bot.data_dir()) << "\n";
        } else {
            feedback << "the save failed; the reason is in the log\n";
        }
    } else {
        feedback << "refused: unknown command " << in.word
                 << " (/help lists them; //TEXT says /TEXT)\n";
    }
    feedback.flush();
    return true;
}

}  // namespace

int RunHeadless(const Options& options) {
    InstallStopSignals();
    std::unique_ptr<ClientChild> client;
    Session session(options, std::cerr, [&client] {
        // ".exit" from the bot's own account: at once, no shut-down sequence.
        if (client) client->Finish();
        std::cerr.flush();
        std::_Exit(kExitOk);
    });
    if (!session.ok()) return session.data_refused() ? kExitDataRefused : kExitUsage;
    // The room's chat is for the log only when asked for.
    std::ostream quiet(nullptr);
    client = std::make_unique<ClientChild>(options, options.verbose ? std::cerr : quiet, true);
    if (!client->started()) {
        session.log().Write(LogLevel::kError, "cannot start winclient.exe beside the program");
        return kExitDataRefused;
    }
    Bot& bot = session.bot();
    BotHost& host = session.host();
    const auto pump_until = [&](const std::function<bool()>& done) {
        session.PumpUntil([&] { return done() || StopRequested(); }, kForever);
    };
    // The announcement needs the room window: wait until the client is in the channel, which
    // it reconnects to as long as it takes.
    pump_until([&] { return session.InRoom() || !client->running(); });
    if (!session.InRoom()) {
        if (StopRequested()) return kExitOk;
        session.log().Write(LogLevel::kError, "winclient.exe ended before it was in the channel");
        return kExitDataRefused;
    }
    if (!bot.StartUp()) return kExitDataRefused;
    session.LogStarted();
    pump_until([&] {
        host.RunPosted();
        return !client->running();
    });
    if (!StopRequested()) session.log().Write(LogLevel::kError, "winclient.exe ended");
    session.log().Write(LogLevel::kInfo, "shutting down");
    bot.RequestStop();
    const bool saved = bot.ShutDown();
    pump_until([&] { return bot.Idle(); });
    client->Finish();
    return saved ? kExitOk : kExitDataRefused;
}

int RunConsole(const Options& options, int /*input: standard input*/, std::ostream& out,
               std::ostream& log) {
    InstallStopSignals();
    // Made once the settings are read; ".exit" lets it end first.
    std::unique_ptr<ClientChild> client;
    Session session(options, log, [&out, &client] {
        // ".exit" from the bot's own account: at once, no shut-down sequence; the client
        // ends with its input, and what it has shown still reaches the output.
        if (client) client->Finish();
        out.flush();
        std::_Exit(kExitOk);
    });
    if (!session.ok()) return session.data_refused() ? kExitDataRefused : kExitUsage;
    client = std::make_unique<ClientChild>(options, out);
    if (!client->started()) {
        session.log().Write(LogLevel::kError, "cannot start winclient.exe beside the program");
        return kExitDataRefused;
    }
    Bot& bot = session.bot();
    BotHost& host = session.host();
    const auto pump_until = [&](const std::function<bool()>& done) {
        session.PumpUntil([&] { return done() || StopRequested(); }, kForever);
    };
    const auto started = std::chrono::steady_clock::now();
    pump_until([&] {
        return session.InRoom() || !client->running() ||
               std::chrono::steady_clock::now() - started > kClientStart;
    });
    if (!session.InRoom()) {
        if (StopRequested()) return kExitOk;
        session.log().Write(LogLevel::kError, "winclient.exe did not open its room window");
        return kExitDataRefused;
    }
    if (!bot.StartUp()) return kExitDataRefused;
    session.LogStarted();
    // Waits until the client has shown every line sent to it and the bot has handled them.
    const auto settle = [&] {
        const std::uint64_t sync = client->RequestSync();
        pump_until([&] { return client->Synced(sync) && bot.Idle(); });
    };

    InputRouter input(*client);
    for (;;) {
        host.desktop().Pump();
        host.RunPosted();
        if (StopRequested()) break;
        bool ended = false;
        const std::optional<ConsoleInput> command = input.TakeCommand(ended);
        if (ended) {
            settle();
            break;
        }
        if (!command) {
            Sleep(5);
            continue;
        }
        settle();
        const bool go_on = StopRequested() || RunCommand(*command, bot, log);
        if (!go_on) break;
        input.CommandDone();
    }
    if (StopRequested()) bot.RequestStop();
    const bool saved = bot.ShutDown();
    pump_until([&] { return bot.Idle(); });
    client->Finish();
    out.flush();
    return saved ? kExitOk : kExitDataRefused;
}

}  // namespace infobot
