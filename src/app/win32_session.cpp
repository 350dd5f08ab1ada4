// The session on Windows: the bot's host on the real desktop, where the Windows test client
// (winclient.exe, another process) has its windows; no room service in this process.

#include <chrono>

#include "app/session.h"
#include "app/stop_signals.h"
#include "common/version.h"
#include "desktop/chat_view.h"
#include "desktop/win32_desktop.h"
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

Session::Session(const Options& options, std::ostream& log, std::function<void()> end_program)
    : log_(log, Logger::StyleFor(log), options.verbose, clock_),
      fetcher_(web_, log_),
      generator_(std::random_device{}()) {
    log_.Write(LogLevel::kInfo, "infobot " + VersionText() + " starting");
    Settings settings;
    const std::vector<std::string> problems = SettingsOf(options, settings);
    for (const std::string& problem : problems) log_.Write(LogLevel::kError, problem);
    if (!problems.empty()) return;
    const std::filesystem::path data_dir =
        options.data_dir.empty() ? ProgramFolder() : options.data_dir;
    if (!HoldDataFolder(data_dir)) return;
    HostServices services{
        clock_, fetcher_,
        [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(generator_); },
        std::move(end_program), log_.Callback()};
    host_ = std::make_unique<BotHost>(
        std::move(settings), std::make_unique<desktop::Win32Desktop>(), std::move(services),
        BotHostOptions{options.screen_name, data_dir, options.pace});
    // The switches start as the settings tick them; only the window's user changes them later.
    bot().AllowJournalSetAside(options.set_aside_journal);
    bot().state().SetChecks(this->settings().TickedSwitches());
    // A stop request reaches the bot even while it waits inside a reply.
    stop_timer_ = desktop().SetTimer([this] {
        if (StopRequested()) bot().RequestStop();
    });
}

Session::~Session() {
    if (stop_timer_ != 0) desktop().KillTimer(stop_timer_);
}

bool Session::PumpUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        desktop().Pump();
        Sleep(5);
    }
    return true;
}

bool Session::InRoom() {
    // The room window is whole once its transcript view is there: the client makes it last.
    const desktop::Hwnd room = bot().aol().FindChatRoom();
    return room != 0 && desktop().FindWindowEx(room, 0, desktop::kChatViewClass) != 0;
}

void Session::Settle() { host_->Settle(); }

std::wstring ClientCommand(const Options& options, bool hidden) {
    std::wstring command = win32::QuotedArgument((ProgramFolder() / L"winclient.exe").wstring()) +
                           L" --name " + win32::QuotedArgument(win32::Wide(options.screen_name));
    if (hidden) command += L" --hidden";
    // Ctrl+C and Ctrl+Break reach the client too, from the console the two share; it must
    // stay for the bot's goodbye, and is ended by the bot's program.
    command += L" --ignore-stop-keys";
    if (options.irc.empty()) {
        return command + L" --room " + win32::QuotedArgument(win32::Wide(options.room));
    }
    command += L" --irc " + win32::QuotedArgument(win32::Wide(options.irc));
    Settings settings;
    SettingsOf(options, settings);
    // The keys that set up the room. A password never goes on a command line, which every
    // process may read: the client reads irc_sasl_password_file itself.
    for (const auto& [key, default_value] : Settings::Defaults()) {
        const bool room_key = key.starts_with("irc_") || key.starts_with("flood_") ||
                              key == "send_burst" || key == "send_interval";
        const std::string& value = settings.Get(key);
        if (!room_key || value == default_value) continue;
        command += L" --set " + win32::QuotedArgument(win32::Wide(key + "=" + value));
    }
    return command;
}

}  // namespace infobot
