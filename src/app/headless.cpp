#include "app/headless.h"

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "app/exit_codes.h"
#include "app/session.h"
#include "app/stop_signals.h"

namespace infobot {

int RunHeadless(const Options& options) {
    InstallStopSignals();
    // No terminal to lose: a hang-up reads the settings again instead.
    SetReloadOnHangUp(true);
    Session session(options, std::cerr, [] {
        // ".exit" from the bot's own account: at once, no shut-down sequence.
        std::cerr.flush();
        std::_Exit(kExitOk);
    });
    if (!session.ok()) return kExitDataRefused;
    // The room's chat (.msg bodies too) is for the log only when asked for.
    session.client().on_line = [&session](const std::string& sender, const std::string& text) {
        session.log().Write(LogLevel::kDebug, sender + ": " + text);
    };
    constexpr double kForever = 1e12;

    // The announcement needs the room window: wait until the client is in the channel.
    session.PumpUntil([&] { return StopRequested() || session.InRoom(); }, kForever);
    if (StopRequested()) return kExitOk;
    Bot& bot = session.bot();
    if (!bot.StartUp()) return kExitDataRefused;
    session.LogStarted();
    session.BotStarted();
    // The stop signal's pipe wakes the wait at once, and so does a task the operator page posts.
    const StopOrInput waits(-1, session.wake_fd());
    while (!StopRequested()) {
        session.Settle();
        session.room().WaitOrRead(0.2, waits.fd());
        session.TakeWakes();
    }
    session.log().Write(LogLevel::kInfo, "shutting down");
    bot.RequestStop();
    session.BotStopping();
    const bool saved = bot.ShutDown();
    session.Settle();
    session.SignOff();
    return saved ? kExitOk : kExitDataRefused;
}

}  // namespace infobot
