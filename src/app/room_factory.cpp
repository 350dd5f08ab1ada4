/*
 * Turns the parsed command line and the settings into the room the client joins. Without an IRC
 * address the local room comes back at once; with one, the address is parsed, the settings fill in
 * the rest and an IRC room is built. Warnings leave the result usable, while a bad address or
 * setting is logged as an error and gives nullptr, on which Session ends its start.
 */
#include "app/room_factory.h"

#include <sys/stat.h>

#include <chrono>

#include "chat/handlers.h"
#include "client/local_room.h"
#include "common/log.h"

namespace infobot {

std::unique_ptr<client::RoomService> MakeRoomService(const Options& options,
                                                     const Settings& settings,
                                                     std::function<void(std::string_view)> log) {
    // Logged before the room is chosen, so a run in the local room shows these warnings too.
    for (const std::string& warning : settings.Warnings()) {
        log(infobot::Tagged(LogLevel::kWarning, warning));
    }
    for (const std::string& warning : LookupWarnings(settings)) {
        log(infobot::Tagged(LogLevel::kWarning, warning));
    }
    if (options.irc.empty()) return std::make_unique<client::LocalRoom>(options.room);
    const auto address = client::ParseIrcUrl(options.irc);
    if (!address) {
        log(infobot::Tagged(LogLevel::kError,
                            "not an IRC address (irc://HOST[:PORT]/CHANNEL): " + options.irc));
        return nullptr;
    }
    // A copy, so options stays as main left it; the address from --irc then replaces whatever the
    // copy held.
    client::IrcRoomOptions irc = options.irc_options.value_or(client::IrcRoomOptions{});
    irc.address = *address;
    if (options.irc_options) {
        // Read and checked by main.
    } else if (const std::string problem = IrcOptionsFromSettings(settings, irc);
               !problem.empty()) {
        log(infobot::Tagged(LogLevel::kError, problem));
        return nullptr;
    }
    if (const std::string& file = settings.Get("irc_sasl_password_file"); !file.empty()) {
        // As ssh warns of a key others can read; a warning, not a refusal, so that a bot
        // that ran yesterday still runs.
        struct stat info {};
        // Only the read bit for others counts: mode 0644 warns, 0640 does not. A file that stat
        // cannot reach is passed over without a word here.
        if (::stat(file.c_str(), &info) == 0 && (info.st_mode & S_IROTH) != 0) {
            log(infobot::Tagged(LogLevel::kWarning,
                                "irc_sasl_password_file " + file +
                                    " can be read by every user of this machine; make it "
                                    "readable by the bot only (chmod 600)"));
        }
    }
    if (!irc.sasl_password.empty() && !irc.address.tls) {
        log(infobot::Tagged(LogLevel::kWarning,
                            "the SASL password goes over plain TCP; use ircs:// on a network"));
    }
    const auto start = std::chrono::steady_clock::now();
    // Seconds since this call, on a clock that changes of the system time do not move. start is
    // captured by value because the room keeps using the lambda after this function returns.
    auto now = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    return std::make_unique<client::IrcRoom>(irc, now, std::move(log));
}

}  // namespace infobot
