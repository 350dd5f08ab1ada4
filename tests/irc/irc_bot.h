#pragma once

// The bot on the simulated client in a real IRC channel, for tests against a server on
// loopback.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/bot.h"
#include "client/irc_room.h"
#include "client/sim_client.h"
#include "desktop/sim_desktop.h"
#include "irc/irc_support.h"
#include "rig/bot_host.h"
#include "support/fake_clock.h"
#include "support/harness.h"

namespace infobot::irctest {

using Lines = std::vector<std::string>;
inline constexpr char kChannel[] = "#room";

// The bot on the simulated client in an IRC channel (the host of the app's session, with a
// fake clock for the bot and a temporary data folder).
class IrcBot {
public:
    explicit IrcBot(std::uint16_t port, std::string screen_name = "InfoBot")
        : IrcBot(Options(port), std::move(screen_name)) {}
    explicit IrcBot(const client::IrcRoomOptions& options, std::string screen_name = "InfoBot")
        : data_dir_(std::filesystem::temp_directory_path() /
                    ("infobot-irc-" + std::to_string(::getpid()) + "-" +
                     std::to_string(options.address.port) + "-" + screen_name)) {
        std::filesystem::remove_all(data_dir_);
        std::filesystem::create_directories(data_dir_);
        auto room = std::make_unique<client::IrcRoom>(
            options, SteadySeconds, [this](std::string_view l) { log.emplace_back(l); });
        room_ = room.get();
        host_ = std::make_unique<BotHost>(
            Settings{}, std::move(room),
            HostServices{clock_, pages_, [] { return 0.0; }, [this] { exited = true; },
                         [this](std::string_view m) { log.emplace_back(m); }},
            BotHostOptions{screen_name, data_dir_, 1,
                           [this](const std::string& sender, const std::string& text) {
                               transcript.push_back(sender + ": " + text);
                           }});
    }
    ~IrcBot() {
        host_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(data_dir_, ignored);
    }

    static client::IrcRoomOptions Options(std::uint16_t port) {
        client::IrcRoomOptions options;
        options.address = {"127.0.0.1", port, kChannel};
        options.flood_burst = 4;
        options.flood_interval = 0.35;  // within ngircd's fixed limit of a few lines a second
        options.reconnect_min = 0.3;
        options.flood_lines = 0;  // the bursts here are the point, not a flood
        return options;
    }
    // Waits for the client to be in the channel, then starts the bot.
    bool Start() {
        if (!WaitUntil([&] { return room_->InChannel(); }, [&] { Step(); }, 10)) return false;
        bot().StartUp();
        return true;
    }
    void Step() { desktop().Pump(); }
    // The bot's clock, which its pauses move on.
    test_support::FakeClock& clock() { return clock_; }

    // Returns whether text is the bot's side of a fence (see Fence), which tests leave out.
    static bool IsFence(const std::string& text) {
        return text.starts_with("fence ") && text.ends_with(" passed");
    }
    // A fence instead of a guessed wait: person says a marker; once the bot has read it and
    // is idle, it has answered every line before it, and it says a marker of its own, which
    // reaches person after everything it said before (one connection keeps its order).
    // Returns the bot's texts person heard before that marker; a time-out fails the test.
    Lines Fence(Person& person, const std::function<void()>& step, double seconds = 30) {
        const std::string mark = "fence " + std::to_string(++fences_);
        person.Say(kChannel, mark);
        const auto read = [&] {
            return std::any_of(transcript.begin(), transcript.end(),
                               [&](const std::string& l) { return l.ends_with(": " + mark); });
        };
        EXPECT_TRUE(WaitUntil([&] { return read() && bot().Idle(); }, step, seconds))
            << "the bot never read " << mark;
        bot().aol().ChatSend(mark + " passed");
        Lines said;
        bool passed = false;
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (std::string& text : person.TextsFrom(room_->nick())) {
                    if (text == mark + " passed") passed = true;
                    if (!passed && !IsFence(text)) said.push_back(std::move(text));
                }
                return passed;
            },
            step, seconds))
            << person.nick() << " never heard the bot pass " << mark;
        return said;
    }

    client::IrcRoom& room() { return *room_; }
    client::SimClient& client() { return host_->client(); }
    desktop::SimDesktop& desktop() { return host_->sim_desktop(); }
    Bot& bot() { return host_->bot(); }
    Lines transcript;
    Lines log;
    bool exited = false;  // ".exit" from the bot's own account ran

private:
    std::filesystem::path data_dir_;
    test_support::FakeClock clock_;
    test_support::FakePages pages_;
    client::IrcRoom* room_ = nullptr;  // the host's
    std::unique_ptr<BotHost> host_;
    int fences_ = 0;
};

}  // namespace infobot::irctest
