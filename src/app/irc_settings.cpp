// The IRC room's settings: the pacing and flood limits and the irc_* keys, read into the
// room's options. Shared by the program and, on Windows, the test client that holds the room.

#include "app/irc_settings.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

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

// Returns why the file that setting key names cannot serve, or an empty string: missing,
// a folder, not readable by the bot. What is in it is checked where it is used.
std::string FileProblem(std::string_view key, const std::string& file) {
    const std::string named = std::string(key) + " " + file;
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) return named + " does not exist";
    if (error) return named + " cannot be read: " + error.message();
    if (std::filesystem::is_directory(status)) return named + " is a folder";
    if (!std::filesystem::is_regular_file(status)) return named + " is not a plain file";
    std::ifstream in(file, std::ios::binary);
    if (!in) return named + " cannot be read: " + std::generic_category().message(errno);
    return {};
}

}  // namespace

std::string RoomLimitsFromSettings(const Settings& settings, client::RoomLimits& limits) {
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
         {whole("send_burst", 100, limits.send_burst),
          seconds("send_interval", 60, limits.send_interval),
          whole("flood_lines", 10000, limits.flood_lines),
          seconds("flood_seconds", 86400, limits.flood_seconds),
          seconds("flood_ignore", 86400 * 7, limits.flood_ignore_seconds)}) {
        if (!problem.empty()) return problem;
    }
    return {};
}

std::string IrcOptionsFromSettings(const Settings& settings, client::IrcRoomOptions& irc) {
    client::RoomLimits limits;
    if (std::string problem = RoomLimitsFromSettings(settings, limits); !problem.empty()) {
        return problem;
    }
    irc.flood_burst = limits.send_burst;
    irc.flood_interval = limits.send_interval;
    irc.flood_lines = limits.flood_lines;
    irc.flood_seconds = limits.flood_seconds;
    irc.flood_ignore_seconds = limits.flood_ignore_seconds;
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
    // A file the TLS set-up cannot open is a mistake of the settings, found now rather than
    // at every reconnection.
    for (const char* key : {"irc_ca_file", "irc_client_cert", "irc_client_key"}) {
        const std::string& file = settings.Get(key);
        if (file.empty()) continue;
        if (std::string problem = FileProblem(key, file); !problem.empty()) return problem;
    }
    if (const std::string& file = settings.Get("irc_sasl_password_file"); !file.empty()) {
        // Read once at start-up; the password is never logged.
        if (std::string problem = FileProblem("irc_sasl_password_file", file); !problem.empty()) {
            return problem;
        }
        std::ifstream in(file, std::ios::binary);
        std::string password;
        if (!std::getline(in, password) && !in.eof()) {
            return "irc_sasl_password_file " + file + " cannot be read";
        }
        if (!password.empty() && password.back() == '\r') password.pop_back();
        if (password.empty()) {
            return "irc_sasl_password_file " + file + " is empty (the password is its first line)";
        }
        if (password.find('\0') != std::string::npos) {
            return "irc_sasl_password_file " + file + " holds no usable password";
        }
        irc.sasl_password = std::move(password);
    }
    return {};
}

}  // namespace infobot
