#pragma once

// The command line of infobot.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bot/settings.h"
#include "client/irc_room.h"

namespace infobot {

struct Options {
    bool console = false;
    bool headless = false;
    bool help = false;
    bool commands = false;           // print the list of commands and end
    bool version = false;            // print the version and end
    bool sample_pages = false;       // serve the sample pages on loopback and point the hosts there
    bool verbose = false;            // the log also gets debug lines: the room's chat among them
    bool set_aside_journal = false;  // a journal that cannot be replayed is set aside, not fatal
    std::string irc;                 // irc://HOST[:PORT]/CHANNEL; empty: the local room
    std::filesystem::path data_dir;  // empty: the program's folder
    std::string screen_name = "InfoBot";
    std::string room = "Lobby";
    int pace = 1;
    std::optional<std::filesystem::path> config;  // default: infobot.ini in the data folder
    std::vector<std::string> assignments;         // --set KEY=VALUE, in order
    // The settings, once main has read them (LoadSettings), so that they are read once.
    std::optional<Settings> settings;
    // The IRC room's options from those settings, once main has read them (with the SASL
    // password file, read once).
    std::optional<client::IrcRoomOptions> irc_options;
};

// Reads argv into options; returns an error message, or an empty string when all is well.
std::string ParseOptions(int argc, const char* const* argv, Options& options);

// One option of the command line, as --help and the manual page describe it.
struct OptionHelp {
    std::string_view name;      // "--irc"
    std::string_view argument;  // "URL"; empty for a switch
    std::string_view text;
};

// Every option, in the order --help lists them.
std::span<const OptionHelp> OptionTable();

// The text of --help.
std::string HelpText();

// Returns the folder of the running program.
std::filesystem::path ProgramFolder();

// Fills settings from the INI file and then the --set assignments; returns the mistakes
// found, one a line, each naming the file and line or the --set, and the key. A missing
// infobot.ini in the data folder is no mistake; a missing --config file is.
std::vector<std::string> LoadSettings(const Options& options, Settings& settings);

// The settings of options: those main has read, else read now (a face run by a test);
// returns the mistakes found.
std::vector<std::string> SettingsOf(const Options& options, Settings& settings);

}  // namespace infobot
