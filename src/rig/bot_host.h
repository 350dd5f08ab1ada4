#pragma once

// The host: one object that wires a bot for every face and platform. It owns the settings,
// the desktop the bot reads and types on, the room service with the simulated client signed
// on to it (the room polled at every pump of events) when the client runs in this process,
// and the bot; and it runs tasks handed to it from any thread on the bot's thread, between
// chat lines. The program's session on Linux, the Windows console and window, the tests,
// the benchmarks and the fuzzers all wire a bot this way; each brings its own clock, web,
// chance and log.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bot/settings.h"
#include "chat/bot.h"
#include "client/local_room.h"
#include "client/room_service.h"
#include "client/sim_client.h"
#include "common/clock.h"
#include "desktop/desktop.h"
#include "desktop/sim_desktop.h"
#include "web/page_fetcher.h"

namespace infobot {

struct BotHostOptions {
    std::string screen_name = "InfoBot";
    // The folder of the data files; empty: none, everything stays in memory.
    std::filesystem::path data_dir = {};
    // Seconds to pause after each reply.
    int pace = 1;
    // Told every line the simulated client's room window shows, from the sign-on on.
    std::function<void(const std::string& sender, const std::string& text)> on_line = {};
};

// What the bot takes from the face besides the settings, which the host holds.
struct HostServices {
    Clock& clock;
    PageFetcher& fetcher;
    // Draws a number evenly distributed in [0, 1).
    std::function<double()> random;
    // Ends the program at once, without the shut-down sequence.
    std::function<void()> end_program;
    // The operator's log (never the room).
    std::function<void(std::string_view)> log;
};

class BotHost {
public:
    // The bot on the simulated client in room, on an in-memory desktop of its own: signs the
    // client on and wires the bot to it. The bot is not started (Bot::StartUp). What services
    // refers to must outlive the host.
    BotHost(Settings settings, std::unique_ptr<client::RoomService> room, HostServices services,
            BotHostOptions options = {});
    // The bot on desktop, where a chat client of another process has its windows (the
    // Windows build): no room service here. options.on_line is not used.
    BotHost(Settings settings, std::unique_ptr<desktop::Desktop> desktop, HostServices services,
            BotHostOptions options = {});
    ~BotHost();
    BotHost(const BotHost&) = delete;
    BotHost& operator=(const BotHost&) = delete;

    // Pumps events, running the posted tasks between chat lines, until every line the room
    // has shown is handled and no task waits (inside a task: until the lines are handled),
    // at most max_pumps times; returns whether the bot got there.
    bool Settle(std::size_t max_pumps = std::numeric_limits<std::size_t>::max());

    // Hands task to the bot's thread, from any thread. It runs at the next RunPosted (which
    // Settle calls) that finds no chat line in hand, in the order posted.
    void Post(std::function<void()> task);
    // On the bot's thread: runs the tasks posted so far, unless a chat line is in hand (then
    // they wait for its end) or the tasks are already running further up the stack.
    void RunPosted();
    // Whether a posted task waits to run.
    bool HasPosted();
    // Called by Post, on the posting thread, after the task is queued: a face that sleeps
    // between looks at the room wakes its wait here, so the task runs at once.
    void set_wake(std::function<void()> wake);

    Settings& settings() { return settings_; }
    desktop::Desktop& desktop() { return *desktop_; }
    // The in-memory desktop; only for a host on a room.
    desktop::SimDesktop& sim_desktop() { return *sim_desktop_; }
    // The room service, or nullptr when the client is in another process.
    client::RoomService* room() { return room_.get(); }
    // The local room, or nullptr when the client is on another service.
    client::LocalRoom* local_room() { return dynamic_cast<client::LocalRoom*>(room_.get()); }
    // The simulated client; only for a host on a room.
    client::SimClient& client() { return *client_; }
    Bot& bot() { return *bot_; }

private:
    BotHost(Settings settings, std::unique_ptr<desktop::Desktop> desktop,
            std::unique_ptr<client::RoomService> room, HostServices services,
            BotHostOptions options);

    Settings settings_;
    std::unique_ptr<desktop::Desktop> desktop_;
    desktop::SimDesktop* sim_desktop_ = nullptr;  // desktop_, when it is in memory
    std::unique_ptr<client::RoomService> room_;
    std::unique_ptr<client::SimClient> client_;
    desktop::TimerId poll_timer_ = 0;
    std::unique_ptr<Bot> bot_;
    std::mutex posted_mutex_;
    std::vector<std::function<void()>> posted_;
    bool running_posted_ = false;
    std::function<void()> wake_;  // guarded by posted_mutex_ while set
};

}  // namespace infobot
