#pragma once

// One bot on the simulated chat client: the in-memory desktop, a room service, the client
// signed on to it (the room polled at every pump of events) and the bot, wired together.
// The program's session, the tests, the benchmarks and the fuzzers all wire a bot this
// way; each brings its own room, clock, web, chance and log.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "chat/bot.h"
#include "client/local_room.h"
#include "client/room_service.h"
#include "client/sim_client.h"
#include "desktop/sim_desktop.h"

namespace infobot {

struct BotRigOptions {
    std::string screen_name = "InfoBot";
    // The folder of the data files; empty: none, everything stays in memory.
    std::filesystem::path data_dir = {};
    // Seconds to pause after each reply.
    int pace = 1;
    // Told every line the client's room window shows, from the sign-on on.
    std::function<void(const std::string& sender, const std::string& text)> on_line = {};
};

class BotRig {
public:
    // Signs the client on to room and wires the bot to the client; the bot is not started
    // (Bot::StartUp). What services refers to must outlive the rig.
    BotRig(std::unique_ptr<client::RoomService> room, BotServices services,
           BotRigOptions options = {});
    ~BotRig();
    BotRig(const BotRig&) = delete;
    BotRig& operator=(const BotRig&) = delete;

    // Pumps events until every line the room has shown is handled, at most max_pumps times;
    // returns whether the bot got there.
    bool Settle(std::size_t max_pumps = std::numeric_limits<std::size_t>::max());

    desktop::SimDesktop& desktop() { return desktop_; }
    client::RoomService& room() { return *room_; }
    // The local room, or nullptr when the client is on another service.
    client::LocalRoom* local_room() { return dynamic_cast<client::LocalRoom*>(room_.get()); }
    client::SimClient& client() { return client_; }
    Bot& bot() { return bot_; }

private:
    desktop::SimDesktop desktop_;
    std::unique_ptr<client::RoomService> room_;
    client::SimClient client_;
    desktop::TimerId poll_timer_ = 0;
    Bot bot_;
};

}  // namespace infobot
