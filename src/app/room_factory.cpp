#include "app/room_factory.h"

#include <charconv>
#include <chrono>
#include <fstream>

#include "chat/handlers.h"
#include "client/local_room.h"
#include "common/log.h"

namespace infobot {
namespace {

// Reads a whole number of at least 0 (at most max); nullopt otherwise.
std::optional<std::size_t> WholeNumber(const std::string& text, std::size_t max) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

// Reads a number of seconds of at least 0 (at most max); nullopt otherwise.
std::optional<double> Seconds(const std::string& text, double max) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0) || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string IrcOptionsFromSettings(const Settings& settings, client::IrcRoomOptions& irc) {
    // A mistake names the key as the user wrote it, old name or new.
    const auto whole = [&](const char* key, std::size_t max, auto& into) -> std::string {
        const auto value = WholeNumber(settings.Get(key), max);
        if (!value)
            return std::string(settings.NameGiven(key)) + " must be a whole number from 0 to " +
                   std::to_string(max);
        into = static_cast<std::remove_reference_t<decltype(into)>>(*value);
        return {};
    };
    const auto seconds = [&](const char* key, double max, double& into) -> std::string {
        const auto value = Seconds(settings.Get(key), max);
        if (!value)
            return std::string(settings.NameGiven(key)) +
                   " must be a number of seconds from 0 to " +
                   std::to_string(static_cast<int>(max));
        into = *value;
        return {};
    };
    for (const std::string& problem :
         {whole("send_burst", 100, irc.flood_burst),
          seconds("send_interval", 60, irc.flood_interval),
          whole("flood_lines", 10000, irc.flood_lines),
          seconds("flood_seconds", 86400, irc.flood_seconds),
          seconds("flood_ignore", 86400 * 7, irc.flood_ignore_seconds)}) {
        if (!problem.empty()) return problem;
    }
    const std::string& identity = settings.Get("irc_identity");
    if (identity == "auto") {
        irc.identity = client::IrcIdentity::kAuto;
    } else if (identity == "accounts") {
        irc.identity = client::IrcIdentity::kAccounts;
    } else if (identity == "nick") {
        irc.identity = client::IrcIdentity::kNick;
    } else {
        return "irc_identity must be auto, accounts or nick";
    }
    irc.tls.ca_file = settings.Get("irc_ca_file");
    irc.tls.client_cert = settings.Get("irc_client_cert");
    irc.tls.client_key = settings.Get("irc_client_key");
    irc.sasl_user = settings.Get("irc_sasl_user");
    if (!irc.address.tls && (!irc.tls.client_cert.empty() || !irc.tls.ca_file.empty())) {
        return "irc_ca_file and irc_client_cert need an ircs:// address";
    }
    if (const std::string& file = settings.Get("irc_sasl_password_file"); !file.empty()) {
        // Read once at start-up; the password is never logged.
        std::ifstream in(file, std::ios::binary);
        std::string password;
        if (!in || !std::getline(in, password)) return "cannot read irc_sasl_password_file " + file;
        if (!password.empty() && password.back() == '\r') password.pop_back();
        if (password.empty() || password.find('\0') != std::string::npos) {
            return "irc_sasl_password_file " + file + " holds no usable password";
        }
        irc.sasl_password = std::move(password);
    }
    return {};
}

std::unique_ptr<client::RoomService> MakeRoomService(const Options& options,
                                                     const Settings& settings,
                                                     std::function<void(std::string_view)> log) {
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
    client::IrcRoomOptions irc;
    irc.address = *address;
    if (const std::string problem = IrcOptionsFromSettings(settings, irc); !problem.empty()) {
        log(infobot::Tagged(LogLevel::kError, problem));
        return nullptr;
    }
    if (!irc.sasl_password.empty() && !irc.address.tls) {
        log(infobot::Tagged(LogLevel::kWarning,
                            "the SASL password goes over plain TCP; use ircs:// on a network"));
    }
    const auto start = std::chrono::steady_clock::now();
    auto now = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    return std::make_unique<client::IrcRoom>(irc, now, std::move(log));
}

}  // namespace infobot
