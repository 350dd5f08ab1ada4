// Console mode on Windows: the bot sits beside the Windows test client (winclient.exe, from
// the program's folder), which runs the local room or serves the IRC channel of --irc. As
// on Linux, the console takes the next line only once the bot has finished with the last: a
// line that plays the room's people (/as, /enter, /leave and anything said) is handed to the
// client's frame window (or, without one, its standard input), and the console waits until
// the client has shown it and the bot has handled it; the room's lines come back from the
// client's standard output. /tick, /untick, /save, /help and /quit are the console's own.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/console.h"
#include "app/console_commands.h"
#include "app/console_input.h"
#include "app/exit_codes.h"
#include "app/headless.h"
#include "app/options.h"
#include "app/session.h"
#include "app/stop_signals.h"
#include "chat/bot.h"
#include "common/text.h"
#include "win32_form/client_placement.h"
#include "win32_form/wide_text.h"
#include "winclient/console_line.h"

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
// How long the client gets to take a line handed to it.
constexpr UINT kHandMilliseconds = 30000;
// After a stop request, how long the client gets to show the line in hand.
constexpr auto kStopGrace = std::chrono::seconds(5);
// Longest input line kept whole; a longer one is taken in pieces of this size.
constexpr std::size_t kMaxLine = 64 * 1024;
// Longest sleep between looks at the bot's timers and the stop request.
constexpr DWORD kWaitMilliseconds = 50;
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
    ClientChild(const Options& options, std::ostream& out, bool hidden = false)
        : out_(out), synced_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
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
        process_id_ = pi.dwProcessId;
        reader_ = std::thread([this] { ReadOutput(); });
    }
    ~ClientChild() {
        Finish();
        if (synced_ != nullptr) CloseHandle(synced_);
    }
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

    // Looks for the client's frame window, which takes the console's lines from then on.
    void FindFrame() { frame_ = win32::FindClientFrame(process_id_); }

    // Hands line to the client's frame window and returns once the client has taken it
    // (and the room has shown it); false when there is no frame window to take it.
    bool Hand(std::string_view line) {
        if (frame_ == nullptr) return false;
        COPYDATASTRUCT data{winclient::kConsoleLineData, static_cast<DWORD>(line.size()),
                            const_cast<char*>(line.data())};
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(frame_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                SMTO_NORMAL, kHandMilliseconds, &answer) != 0 ||
            GetLastError() == ERROR_TIMEOUT) {
            // After a time-out the client may still take the line: it is not sent again.
            return true;
        }
        frame_ = nullptr;  // gone: what is left goes through the pipe
        return false;
    }

    // Sends line and asks the client to answer once it has shown it; returns the number to
    // wait for with Synced.
    std::uint64_t SendAndSync(std::string_view line) {
        const std::uint64_t n = ++sync_sent_;
        Send(std::string(line) + "\n/sync " + std::to_string(n));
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

    // Signalled when the client answers a sync or ends.
    HANDLE synced_event() const { return synced_; }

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
                    SetEvent(synced_);
                    continue;
                }
                out_ << line << "\n";
            }
            out_.flush();
            pending.erase(0, start);
        }
        ended_ = true;
        SetEvent(synced_);
    }

    std::ostream& out_;
    HANDLE synced_ = nullptr;
    HANDLE process_ = nullptr;
    DWORD process_id_ = 0;
    HWND frame_ = nullptr;
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    std::mutex write_mutex_;
    std::thread reader_;
    std::uint64_t sync_sent_ = 0;
    std::atomic<std::uint64_t> sync_seen_{0};
    std::atomic<bool> ended_{false};
};

// The console's input, read on a thread of its own (a read of a pipe cannot wait beside the
// bot's work) and taken a line at a time by the main thread, as the bot gets to it. The
// reader stays at most kAhead lines ahead. The thread may sit in a read until the process
// ends, so what it shares outlives the lines.
class InputLines {
public:
    static constexpr std::size_t kAhead = 64;

    InputLines() : shared_(std::make_shared<Shared>()) {
        shared_->ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        std::thread([shared = shared_] { Run(*shared); }).detach();
    }
    ~InputLines() {
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->done = true;
        }
        shared_->taken.notify_all();
    }
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    // Signalled when a line comes or the input ends.
    HANDLE ready() const { return shared_->ready; }

    // The next line, if one has come; ended tells whether the input has ended and every line
    // of it was taken.
    std::optional<std::string> Next(bool& ended) {
        std::optional<std::string> line;
        {
            const std::lock_guard lock(shared_->mutex);
            ended = shared_->ended && shared_->lines.empty();
            if (shared_->lines.empty()) return std::nullopt;
            line = std::move(shared_->lines.front());
            shared_->lines.pop_front();
        }
        shared_->taken.notify_all();
        return line;
    }

private:
    struct Shared {
        ~Shared() {
            if (ready != nullptr) CloseHandle(ready);
        }
        std::mutex mutex;
        std::condition_variable taken;
        std::deque<std::string> lines;
        HANDLE ready = nullptr;
        bool ended = false;
        bool done = false;  // the console takes no more lines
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
            for (;;) {
                std::size_t end = pending.find('\n', start);
                std::size_t skip = 1;
                if (end == std::string::npos) {
                    if (pending.size() - start < kMaxLine) break;
                    end = start + kMaxLine;  // an over-long line, in pieces
                    skip = 0;
                }
                std::string line = pending.substr(start, end - start);
                start = end + skip;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!Hand(shared, std::move(line))) return;
            }
            pending.erase(0, start);
        }
        const std::lock_guard lock(shared.mutex);
        shared.ended = true;
        SetEvent(shared.ready);
    }

    // Waits until the console has room for line and hands it over; false once it is done.
    static bool Hand(Shared& shared, std::string line) {
        std::unique_lock lock(shared.mutex);
        shared.taken.wait(lock, [&] { return shared.done || shared.lines.size() < kAhead; });
        if (shared.done) return false;
        shared.lines.push_back(std::move(line));
        SetEvent(shared.ready);
        return true;
    }

    std::shared_ptr<Shared> shared_;
};

// Whether the client plays this line: the room's people and what they say are the client's.
bool ForTheRoom(const ConsoleInput& in) {
    using Kind = ConsoleInput::Kind;
    switch (in.kind) {
        case Kind::kSay:
            return true;
        case Kind::kAs:
        case Kind::kEnter:
        case Kind::kLeave:
            return !in.text.empty();
        default:
            return false;
    }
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
    // The announcement needs the room window: wait until the client has put it up.
    const auto started = std::chrono::steady_clock::now();
    session.PumpUntil(
        [&] {
            return session.InRoom() || !client->running() || StopRequested() ||
                   std::chrono::steady_clock::now() - started > kClientStart;
        },
        kForever);
    if (!session.InRoom()) {
        if (StopRequested()) return kExitOk;
        session.log().Write(LogLevel::kError, "winclient.exe did not open its room window");
        return kExitDataRefused;
    }
    if (!bot.StartUp()) return kExitDataRefused;
    session.LogStarted();
    client->FindFrame();

    InputLines input;
    std::uint64_t sync = 0;  // the client's answer that the last line sent was shown
    // The line in hand is done once the client has shown it and the bot has handled every
    // line the room shows (its own replies among them). While the bot has lines to read it
    // runs on without a pause; only the client's answer is slept for.
    const auto settle = [&] {
        for (;;) {
            // A look at the room before the client has shown the line would find nothing,
            // and each look costs messages to the client's process.
            if (!client->Synced(sync)) {
                const HANDLE synced = client->synced_event();
                MsgWaitForMultipleObjects(1, &synced, FALSE, kWaitMilliseconds, QS_ALLINPUT);
            }
            host.desktop().Pump();
            host.RunPosted();
            if (StopRequested()) return;
            if (client->Synced(sync) && bot.Idle()) return;
        }
    };
    for (;;) {
        settle();
        // A stop signal: the line in hand is done; the lines not yet taken are left.
        if (StopRequested()) break;
        bool ended = false;
        std::optional<std::string> raw = input.Next(ended);
        if (!raw) {
            if (ended) break;
            // Idle: sleep until a line comes, the bot has work or a stop is asked for.
            const HANDLE ready = input.ready();
            MsgWaitForMultipleObjects(1, &ready, FALSE, kWaitMilliseconds, QS_ALLINPUT);
            continue;
        }
        // A NUL would cut the line short further on; it is a blank, as on IRC.
        std::replace(raw->begin(), raw->end(), '\0', ' ');
        const std::string line = DecodeText(*raw);
        const ConsoleInput in = ParseConsoleInput(line);
        if (in.kind == ConsoleInput::Kind::kNothing) continue;
        if (ForTheRoom(in)) {
            if (!client->Hand(line)) sync = client->SendAndSync(line);
        } else if (!RunConsoleCommand(in, bot, log, kHelp)) {
            break;
        }
    }
    if (StopRequested()) {
        // The client still shows the line in hand, so that the goodbye comes after it, as it
        // does on Linux; the bot no longer reads lines.
        const auto asked = std::chrono::steady_clock::now();
        while (!client->Synced(sync) && std::chrono::steady_clock::now() - asked < kStopGrace) {
            host.desktop().Pump();
            WaitForSingleObject(client->synced_event(), kWaitMilliseconds);
        }
        bot.RequestStop();
    }
    const bool saved = bot.ShutDown();
    client->Finish();
    out.flush();
    return saved ? kExitOk : kExitDataRefused;
}

}  // namespace infobot
