#pragma once

// Everything one run of the program wires together, whatever its face (console, window,
// headless): settings, the in-memory desktop, the room service, the simulated client
// signed on to it, the clock, the web, and the bot.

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
    bool ok() const { return room_ != nullptr; }

    // Pumps events until every line the room has shown is handled.
    void Settle();
    // Pumps events, sleeping on the room in between, until done() holds or seconds pass;
    // returns done().
    bool PumpUntil(const std::function<bool()>& done, double seconds);
    // Whether the client is in its chat room (where the bot's words can be typed).
    bool InRoom() { return client_->chat_window() != 0; }
    // Lets the lines still waiting reach the room and signs off from the service. After a
    // stop signal the wait is short: the process must end in a bounded time.
    void SignOff();
    // The operator's log.
    Logger& log() { return log_; }

    Settings& settings() { return settings_; }
    desktop::SimDesktop& desktop() { return desktop_; }
    client::RoomService& room() { return *room_; }
    // The local room, or nullptr when the client is on another service.
    client::LocalRoom* local_room() { return dynamic_cast<client::LocalRoom*>(room_.get()); }
    client::SimClient& client() { return *client_; }
    Bot& bot() { return *bot_; }

private:
    SystemClock clock_;
    Logger log_;
    Settings settings_;
    std::unique_ptr<SamplePages> sample_pages_;
    desktop::SimDesktop desktop_;
    std::unique_ptr<client::RoomService> room_;
    std::unique_ptr<client::SimClient> client_;
    desktop::TimerId poll_timer_ = 0;
    desktop::TimerId stop_timer_ = 0;
    CurlFetcher curl_;
    LoggedFetcher fetcher_;
    std::mt19937_64 generator_;
    std::unique_ptr<Bot> bot_;
};

}  // namespace infobot
