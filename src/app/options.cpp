/*
 * Turns the command line into Options, prints the help, and loads the settings that the options
 * point to. ParseOptions only checks and records; --set assignments stay plain text until
 * LoadSettings applies them after the settings file. Mistakes come back as text for the caller to
 * print, and an empty result means success. The help draws on the option table and on the lists of
 * switches and settings.
 */
#include "app/options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "bot/file_io.h"
#include "chat/command_list.h"
#include "client/irc_room.h"
#include "common/text.h"

namespace infobot {

// Stops at the first mistake and returns its message; options then keeps whatever was recorded
// before it. A repeated option overwrites its earlier value, except --set, whose assignments add
// up in the order given.
std::string ParseOptions(int argc, const char* const* argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so that the loop does
        // not read it as an option. It is taken even if it starts with dashes; only the end of the
        // arguments makes this fail.
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
#ifdef _WIN32
        // Not part of this build: refused here, so that it does not open the window.
        if (arg == "--sample-pages") {
            return arg + " is not part of the Windows build (no sample pages)";
        }
#endif
        if (arg == "--console") {
            options.console = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--set-aside-journal") {
            options.set_aside_journal = true;
        } else if (arg == "--sample-pages") {
            options.sample_pages = true;
        } else if (arg == "--irc") {
            if (!value(v))
                return "--irc needs irc://HOST[:PORT]/CHANNEL or ircs://HOST[:PORT]/CHANNEL";
            if (!client::ParseIrcUrl(v)) {
                if (const std::size_t slash = v.find('/', v.find("//") + 2);
                    slash != std::string::npos && v.find(',', slash) != std::string::npos) {
                    return "--irc names one channel, not " + v +
                           " (one bot serves one channel: run one for each, each with its own "
                           "--data-dir)";
                }
                return "--irc needs irc://HOST[:PORT]/CHANNEL or ircs://HOST[:PORT]/CHANNEL, not " +
                       v;
            }
            // Only the checked text is kept; main parses it again when it fills the IRC options.
            options.irc = v;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version" || arg == "-V") {
            options.version = true;
        } else if (arg == "--commands") {
            options.commands = true;
        } else if (arg == "--data-dir") {
            if (!value(v)) return "--data-dir needs a folder";
            // On Windows main has already made the arguments UTF-8, so the conversion must start
            // from UTF-8 here too.
            options.data_dir = file_io::PathFromUtf8(v);
        } else if (arg == "--screen-name") {
            // Blanks are trimmed for the test only; the name is stored as given.
            if (!value(v) || TrimBlanks(v).empty()) return "--screen-name needs a name";
            options.screen_name = v;
        } else if (arg == "--room") {
            if (!value(v) || TrimBlanks(v).empty()) return "--room needs a title";
            options.room = v;
        } else if (arg == "--pace") {
            if (!value(v)) return "--pace needs a whole number of seconds";
            int pace = 0;
            const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), pace);
            // Requiring end to reach the end of the text refuses "10s", where the parse stops at
            // the "s". An empty value or "+5" fails in from_chars itself.
            if (error != std::errc() || end != v.data() + v.size() || pace < 0 || pace > 3600) {
                return "--pace needs a whole number of seconds from 0 to 3600, not " + v;
            }
            options.pace = pace;
        } else if (arg == "--config") {
            if (!value(v)) return "--config needs a file";
            options.config = file_io::PathFromUtf8(v);
        } else if (arg == "--set") {
            // Only the "=" is checked here. The key and its value are judged in LoadSettings.
            if (!value(v) || v.find('=') == std::string::npos) return "--set needs KEY=VALUE";
            options.assignments.push_back(v);
        } else {
            return "unknown option: " + arg + " (see --help)";
        }
    }
    // Checked after the loop, so the order of the options on the command line does not matter.
    if (options.headless && options.console) return "--headless and --console exclude each other";
    if (options.headless && options.irc.empty()) return "--headless needs --irc";
    return {};
}

std::span<const OptionHelp> OptionTable() {
    // Static because the returned span only points at the array and must outlive the call.
    static constexpr OptionHelp kOptions[] = {
        {"--console", "",
         "run in the terminal: the room's lines on standard output, commands on standard "
         "input (/help lists them); any other line is said in the room"},
        {"--headless", "", "no window and no input; log to standard error (needs --irc)"},
        {"--irc", "URL",
         "serve the IRC channel irc://HOST[:PORT]/CHANNEL (ircs:// for TLS) instead of a local "
         "room"},
#ifndef _WIN32
        {"--sample-pages", "", "answer the web lookups and .help from the bundled sample pages"},
#endif
        {"--data-dir", "DIR",
         "folder of Records.txt, banned.txt, quotes.txt and infobot.ini (default: the "
         "program's folder)"},
        {"--screen-name", "NAME", "the screen name the client signs on with (InfoBot)"},
        {"--room", "TITLE", "the room the client opens in the local room (Lobby)"},
        {"--pace", "SECONDS", "pause after each reply (1; 0 for scripts)"},
        {"--set-aside-journal", "",
         "when the journal left by a crash cannot be replayed (damaged, or not fitting the data "
         "files), rename it to infobot.journal.damaged and start from the data files without "
         "its changes, instead of refusing to start"},
        {"--config", "FILE", "settings file (default: infobot.ini in the data folder)"},
        {"--set", "KEY=VALUE", "override one setting (repeatable)"},
        {"--verbose", "", "also log debug lines, the room's chat among them"},
        {"--commands", "", "print the list of commands, for the page commands_page names, and end"},
        {"--version", "", "print the version (and the commit it was built from) and end"},
        {"--help", "", "this text"},
    };
    return kOptions;
}

std::string HelpText() {
    constexpr std::size_t kColumn = 24;
    constexpr std::size_t kWidth = 92;
    std::ostringstream out;
#ifdef _WIN32
    out << "Usage: infobot [--console | --headless] [options]\n"
           "Without --console or --headless, opens the bot window beside winclient.exe, the\n"
           "test chat client, started from the program's folder, which holds the room: a local\n"
           "room, or the IRC channel of --irc.\n\n";
#else
    out << "Usage: infobot [--console | --headless] [options]\n"
           "Without --console or --headless, opens the bot window beside a window of the\n"
           "simulated chat client.\n\n";
#endif
    for (const OptionHelp& option : OptionTable()) {
        std::string line = "  " + std::string(option.name);
        if (!option.argument.empty()) line += " " + std::string(option.argument);
        // The explanation wraps at word boundaries in its own column.
        std::string_view text = option.text;
        while (!text.empty()) {
            // Pads the name to column 24, or by one blank if it is longer, so name and text never
            // touch. On later rounds line is empty and becomes 24 blanks.
            line.resize(std::max(line.size() + 1, kColumn), ' ');
            std::size_t take = text.size();
            if (kColumn + take > kWidth) {
                // 92 - 24 leaves 68 characters for the text. Searching back from position 68 lets
                // a piece fill all 68 when the blank falls just behind it.
                take = text.rfind(' ', kWidth - kColumn);
                // With no blank to break at, the whole rest goes on one line; otherwise the loop
                // would have no place to cut.
                if (take == std::string_view::npos) take = text.size();
            }
            out << line << text.substr(0, take) << "\n";
            // Skips the blank at the break. For the last piece take + 1 is past the end, where
            // substr would throw, so min holds it at the size and the loop ends on empty text.
            text = text.substr(std::min(take + 1, text.size()));
            line.clear();
        }
    }
    out << "\nCommand switches by number (the setting switches, /tick N at the console) and the\n"
           "commands each gates:\n"
        << SwitchesText();
    out << "\nSettings (key = default; see the manual page infobot(1) and the sample "
           "infobot.ini):\n";
    // Read from the same table the settings use, so a new key shows up here by itself.
    for (const auto& [key, value] : Settings::Defaults()) {
        out << "  " << key << " = " << value << "\n";
    }
    out << "\nOld setting names still taken, with a warning:\n";
    for (const auto& [old_name, current] : Settings::RenamedKeys()) {
        out << "  " << old_name << " (now " << current << ")\n";
    }
    return out.str();
}

std::filesystem::path ProgramFolder() {
#ifdef _WIN32
    std::wstring exe(32768, L'\0');
    // The call returns the number of characters written, which cuts off the unused rest of the
    // buffer; 0 on failure leaves an empty path.
    exe.resize(GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
    return std::filesystem::path(exe).parent_path();
#else
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without a readable /proc the current folder stands in. This overload reports failure by
    // returning an empty path instead of throwing.
    if (error) return std::filesystem::current_path(error);
    return exe.parent_path();
#endif
}

// Collects the problems instead of stopping at the first, so settings may be partly filled when
// the result is not empty.
std::vector<std::string> LoadSettings(const Options& options, Settings& settings) {
    // Larger than any settings file; protects against being pointed at a device or a dump.
    constexpr std::uintmax_t kMaxFileSize = 1 << 20;
    std::vector<std::string> problems;
    const std::filesystem::path data_dir =
        options.data_dir.empty() ? ProgramFolder() : options.data_dir;
    const std::filesystem::path file = options.config.value_or(data_dir / "infobot.ini");
    const std::string name = file_io::PathText(file);
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    // Has to come before the test of error, which a missing file can set as well. A missing file
    // that --config names skips this branch and is reported below.
    if (status.type() == std::filesystem::file_type::not_found && !options.config) {
        // No settings file in the data folder: the defaults hold.
    } else if (error) {
        problems.push_back("cannot read the settings file " + name + ": " + error.message());
    } else if (std::filesystem::is_directory(status)) {
        problems.push_back("the settings file " + name + " is a folder");
    } else if (!std::filesystem::is_regular_file(status)) {
        // Pipes and devices end here unopened; opening a pipe that has no writer could block the
        // start.
        problems.push_back("the settings file " + name + " is not a plain file");
    } else if (std::filesystem::file_size(file, error) > kMaxFileSize) {
        // Exactly 1 MiB still passes. If the size cannot be read, file_size returns the largest
        // value, so that file is refused here too.
        problems.push_back("the settings file " + name + " is larger than 1 MiB");
    } else {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        // An empty file sets the fail state on text, not on in, and so loads as a file without
        // settings.
        if (in) text << in.rdbuf();
        if (!in) {
            problems.push_back("cannot read the settings file " + name + ": " +
                               std::generic_category().message(errno));
        } else {
            for (const std::string& problem : settings.LoadIni(text.str())) {
                problems.push_back(name + ", " + problem);
            }
        }
    }
    // Applied after the file, so that --set wins over it. This also runs when the file had
    // problems, so mistakes from both are returned together.
    for (const std::string& assignment : options.assignments) {
        if (std::string problem = settings.AssignFromText(assignment); !problem.empty()) {
            problems.push_back("--set " + assignment + ": " + problem);
        }
    }
    return problems;
}

std::vector<std::string> SettingsOf(const Options& options, Settings& settings) {
    // main stores the settings only once they loaded without a problem, so they are copied with
    // nothing to report and the file is not read again.
    if (options.settings) {
        settings = *options.settings;
        return {};
    }
    return LoadSettings(options, settings);
}

}  // namespace infobot
