#include "app/headless.h"

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "app/session.h"

namespace infobot {
namespace {

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void RequestStop(int /*signal*/) { stop_requested = 1; }

void InstallHandlers() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int RunHeadless(const Options& options) {
    stop_requested = 0;
    InstallHandlers();
    Session session(options, std::cerr, [] {
        // ".exit" from the bot's own account: at once, no shut-down sequence.
        std::cerr.flush();
        std::_Exit(0);
    });
    if (!session.ok()) return 1;
    // The room's chat (.msg bodies too) is for the log only when asked for.
    session.client().on_line = [&session](const std::string& sender, const std::string& text) {
        session.log().Write(LogLevel::kDebug, sender + ": " + text);
    };
    constexpr double kForever = 1e12;

    // The announcement needs the room window: wait until the client is in the channel.
    session.PumpUntil([&] { return stop_requested || session.InRoom(); }, kForever);
    if (stop_requested) return 0;
    Bot& bot = session.bot();
    bot.StartUp();
    while (!stop_requested) {
        session.Settle();
        session.room().Wait(0.2);
    }
    session.log().Write(LogLevel::kInfo, "shutting down");
    bot.ShutDown();
    session.Settle();
    session.SignOff();
    return 0;
}

}  // namespace infobot
