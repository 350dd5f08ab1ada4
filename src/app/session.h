#pragma once

// Everything one run of the program wires together, whatever its face (console, window,
// headless) and platform: the settings (read here, once), the clock, the web and the log,
// and the bot's host. On Linux the host puts the bot on the simulated client in the room the
// options name; on Windows on the real desktop, beside the test client of another process
// (win32_session.cpp).

#include <functional>
#include <memory>
#include <ostream>
#include <random>

#include "app/data_folder.h"
#include "app/logged_fetcher.h"
#include "app/logger.h"
#include "app/options.h"
#include "bot/settings.h"
#include "chat/bot.h"
#include "common/clock.h"
#include "rig/bot_host.h"
#ifdef _WIN32
#include "web/win32_page_fetch.h"
#else
#include "app/sample_pages.h"
#include "app/wake_pipe.h"
#include "client/local_room.h"
#include "client/room_service.h"
#include "client/sim_client.h"
#include "web/get_page.h"
#endif

namespace infobot {

#ifndef _WIN32
namespace operator_page {
class OperatorPage;
}
#endif

class Session {
public:
    // end_program: what ".exit" from the bot's own account does.
    Session(const Options& options, std::ostream& log, std::function<void()> end_program);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False when the settings have a mistake or the room service could not be made (the
    // reason is in the log).
    bool ok() const { return host_ != nullptr; }
    // Whether the start failed on the data folder (another bot holds it, or it cannot be
    // made): the program then ends with the data files' exit code.
    bool data_refused() const { return data_refused_; }

    // Pumps events until every line the room has shown is handled.
    void Settle();
    // Pumps events, sleeping in between, until done() holds or seconds pass; returns done().
    bool PumpUntil(const std::function<bool()>& done, double seconds);
    // Whether the client is in its chat room (where the bot's words can be typed).
    bool InRoom();
    // The operator's log.
    Logger& log() { return log_; }
    // Tells the log that the bot has started (its files loaded, the room told), with what it
    // holds: the line a service manager or a test waits for.
    void LogStarted() {
        const BotState& state = bot().state();
        log_.Write(LogLevel::kInfo, "started: " + std::to_string(state.lst.size()) + " members, " +
                                        std::to_string(state.List1.size()) + " banned, " +
                                        std::to_string(state.List2.size()) + " quotes");
    }

    BotHost& host() { return *host_; }
    Settings& settings() { return host_->settings(); }
    desktop::Desktop& desktop() { return host_->desktop(); }
    Bot& bot() { return host_->bot(); }

#ifndef _WIN32
    // Lets the lines still waiting reach the room and signs off from the service. After a
    // stop signal the wait is short: the process must end in a bounded time.
    void SignOff();
    client::RoomService& room() { return *host_->room(); }
    // The local room, or nullptr when the client is on another service.
    client::LocalRoom* local_room() { return host_->local_room(); }
    client::SimClient& client() { return host_->client(); }

    // The face calls this once the bot has started: the operator page (when configured) reads
    // and changes the bot from then on.
    void BotStarted();
    // Reads the settings file (and the --set assignments) again and puts to use what can
    // change while the bot runs; the log tells what changed and what waits for a restart. A
    // file with a mistake changes nothing. On the bot's thread, between chat lines. Returns
    // the lines logged.
    std::vector<std::string> ReloadSettings();
    // The face calls this before the shut-down sequence: the operator page closes, so nothing
    // is changed after the last save.
    void BotStopping();
    // The operator page, or nullptr when it is not configured.
    operator_page::OperatorPage* operator_page() { return page_.get(); }
    // A descriptor that becomes readable when a task is posted to the bot's thread, so a face
    // asleep in a wait runs it at once; TakeWakes once awake.
    int wake_fd() const { return wake_.fd(); }
    void TakeWakes() { wake_.Drain(); }
#endif

private:
    // Takes the data folder's lock, before the room is joined: a second bot on the folder
    // must not even say hello. False (and logged) when another holds it or it cannot be had.
    bool HoldDataFolder(const std::filesystem::path& folder) {
        std::string error;
        if (TakeDataFolder(folder, data_lock_, error)) return true;
        log_.Write(LogLevel::kError, error);
        data_refused_ = true;
        return false;
    }

    SystemClock clock_;
    Logger log_;
#ifdef _WIN32
    WinHttpFetcher web_;
#else
    std::unique_ptr<SamplePages> sample_pages_;
    CurlFetcher web_;
#endif
    LoggedFetcher fetcher_;
    std::mt19937_64 generator_;
#ifndef _WIN32
    // What the settings are read from, for a reload.
    Options reload_options_;
#endif
    // Held from before the room is joined until after the bot is gone.
    file_io::FileLock data_lock_;
    bool data_refused_ = false;
    std::unique_ptr<BotHost> host_;
    desktop::TimerId stop_timer_ = 0;
#ifndef _WIN32
    // Starts the operator page when the settings ask for it; false when they ask but it
    // cannot start (the reason is in the log).
    bool StartOperatorPage();

    WakePipe wake_;
    // After host_: the page goes first, its server stopped before the bot it reads.
    std::unique_ptr<operator_page::OperatorPage> page_;
#endif
};

#ifdef _WIN32
// The command line of the test client beside the bot (winclient.exe from the program's
// folder): its screen name, and the room the options name: the local room, or the IRC channel
// with the settings that set it up. hidden keeps its window off the screen. The client ignores
// Ctrl+C and Ctrl+Break: the bot's program ends it after its goodbye.
std::wstring ClientCommand(const Options& options, bool hidden);
#endif

}  // namespace infobot
