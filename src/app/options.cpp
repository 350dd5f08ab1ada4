#include "app/options.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "bot/text.h"

namespace infobot {

std::string ParseOptions(int argc, const char* const* argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--console") {
            options.console = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--sample-pages") {
            options.sample_pages = true;
        } else if (arg == "--irc") {
            if (!value(v) || (v.rfind("irc://", 0) != 0 && v.rfind("ircs://", 0) != 0))
                return "--irc needs irc://HOST[:PORT]/CHANNEL or ircs://HOST[:PORT]/CHANNEL";
            options.irc = v;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--data-dir") {
            if (!value(v)) return "--data-dir needs a folder";
            options.data_dir = v;
        } else if (arg == "--screen-name") {
            if (!value(v) || TrimBlanks(v).empty()) return "--screen-name needs a name";
            options.screen_name = v;
        } else if (arg == "--room") {
            if (!value(v) || TrimBlanks(v).empty()) return "--room needs a title";
            options.room = v;
        } else if (arg == "--pace") {
            if (!value(v)) return "--pace needs a whole number of seconds";
            int pace = 0;
            const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), pace);
            if (error != std::errc() || end != v.data() + v.size() || pace < 0 || pace > 3600) {
                return "--pace needs a whole number of seconds from 0 to 3600, not " + v;
            }
            options.pace = pace;
        } else if (arg == "--config") {
            if (!value(v)) return "--config needs a file";
            options.config = v;
        } else if (arg == "--set") {
            if (!value(v) || v.find('=') == std::string::npos) return "--set needs KEY=VALUE";
            options.assignments.push_back(v);
        } else {
            return "unknown option: " + arg + " (see --help)";
        }
    }
    if (options.headless && options.console) return "--headless and --console exclude each other";
    if (options.headless && options.irc.empty()) return "--headless needs --irc";
    return {};
}

std::string HelpText() {
    std::ostringstream out;
    out << "Usage: infobot [--console | --headless] [options]\n"
           "\n"
           "  (no mode)             open the bot window beside a window of the simulated client\n"
           "  --console             run in the terminal: the room's lines on standard output,\n"
           "                        commands on standard input (/as NAME, /enter NAME,\n"
           "                        /leave NAME, /tick N, /untick N, /save, /quit; any other\n"
           "                        line is said by the current speaker)\n"
           "  --headless            no window and no input; log to standard error (needs --irc)\n"
           "  --irc URL             serve the IRC channel irc://HOST[:PORT]/CHANNEL (ircs:// for\n"
           "                        TLS) instead of a local room\n"
           "  --sample-pages        answer the web lookups from the bundled sample pages\n"
           "  --data-dir DIR        folder of Records.txt, banned.txt and quotes.txt\n"
           "                        (default: the program's folder)\n"
           "  --screen-name NAME    the screen name the client signs on with (InfoBot)\n"
           "  --room TITLE          the room the client opens (Lobby)\n"
           "  --pace SECONDS        pause after each reply (1; 0 for scripts)\n"
           "  --config FILE         settings file (default: infobot.ini in the data folder)\n"
           "  --set KEY=VALUE       override one setting (repeatable)\n"
           "  --verbose             also log debug lines, the room's chat among them\n"
           "  --help                this text\n"
           "\n"
           "Settings (key = default):\n";
    for (const auto& [key, value] : Settings::Defaults())
        out << "  " << key << " = " << value << "\n";
    return out.str();
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error);
    return exe.parent_path();
}

std::vector<std::string> LoadSettings(const Options& options, Settings& settings) {
    std::vector<std::string> problems;
    const std::filesystem::path data_dir =
        options.data_dir.empty() ? ProgramFolder() : options.data_dir;
    const std::filesystem::path file = options.config.value_or(data_dir / "infobot.ini");
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        for (const std::string& problem : settings.LoadIni(text.str())) {
            problems.push_back(file.string() + ": " + problem);
        }
    } else if (options.config) {
        problems.push_back("cannot read " + file.string());
    }
    for (const std::string& assignment : options.assignments) {
        if (!settings.SetFromText(assignment)) problems.push_back("unknown setting: " + assignment);
    }
    return problems;
}

}  // namespace infobot
