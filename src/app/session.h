#pragma once

// Everything one run of the program wires together, whatever its face (console, window,
// headless): settings, the clock, the web and the log, and the bot on the simulated client
// in the room the options name (a BotRig).

#include <functional>
#include <memory>
#include <ostream>
#include <random>

#include "app/logged_fetcher.h"
#include "app/logger.h"
#include "app/options.h"
#include "app/sample_pages.h"
#include "bot/settings.h"
#include "chat/bot.h"
#include "client/local_room.h"
#include "client/room_service.h"
#include "client/sim_client.h"
#include "common/clock.h"
#include "desktop/sim_desktop.h"
#include "rig/bot_rig.h"
#include "web/get_page.h"

namespace infobot {

class Session {
public:
    // end_program: what ".exit" from the bot's own account does.
    Session(const Options& options, std::ostream& log, std::function<void()> end_program);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False when the settings have a mistake or the room service could not be made (the
    // reason is in the log).
    bool ok() const { return rig_ != nullptr; }

    // Pumps events until every line the room has shown is handled.
    void Settle();
    // Pumps events, sleeping on the room in between, until done() holds or seconds pass;
    // returns done().
    bool PumpUntil(const std::function<bool()>& done, double seconds);
    // Whether the client is in its chat room (where the bot's words can be typed).
    bool InRoom() { return client().chat_window() != 0; }
    // Lets the lines still waiting reach the room and signs off from the service. After a
    // stop signal the wait is short: the process must end in a bounded time.
    void SignOff();
    // The operator's log.
    Logger& log() { return log_; }

    Settings& settings() { return settings_; }
    desktop::SimDesktop& desktop() { return rig_->desktop(); }
    client::RoomService& room() { return rig_->room(); }
    // The local room, or nullptr when the client is on another service.
    client::LocalRoom* local_room() { return rig_->local_room(); }
    client::SimClient& client() { return rig_->client(); }
    Bot& bot() { return rig_->bot(); }

private:
    SystemClock clock_;
    Logger log_;
    Settings settings_;
    std::unique_ptr<SamplePages> sample_pages_;
    CurlFetcher curl_;
    LoggedFetcher fetcher_;
    std::mt19937_64 generator_;
    std::unique_ptr<BotRig> rig_;
    desktop::TimerId stop_timer_ = 0;
};

}  // namespace infobot
