#include "app/console.h"

#include <charconv>
#include <cstdlib>
#include <random>
#include <string>

#include "bot/text.h"
#include "chat/bot.h"
#include "client/local_room.h"
#include "client/sim_client.h"
#include "desktop/sim_desktop.h"

namespace infobot {
namespace {

class NoPages final : public PageFetcher {
public:
    std::string GetPage(const std::string& /*url*/) override { return {}; }
};

// Returns the number after a console command, or 0 when there is none.
int SwitchNumber(std::string_view text) {
    int n = 0;
    const std::string trimmed = TrimBlanks(text);
    std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), n);
    return n;
}

}  // namespace

int RunConsole(const Options& options, std::istream& in, std::ostream& out, std::ostream& log) {
    Settings settings;
    for (const std::string& problem : LoadSettings(options, settings)) log << problem << "\n";

    desktop::SimDesktop desk;
    client::LocalRoom room(options.room);
    client::SimClient client(desk, room);
    client.on_line = [&out](const std::string& sender, const std::string& text) {
        out << sender << ": " << text << "\n";
        out.flush();
    };
    client.SignOn(options.screen_name);

    SystemClock clock;
    NoPages pages;
    std::mt19937_64 generator(std::random_device{}());
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const auto exit_now = [&out] {
        out.flush();
        std::_Exit(0);
    };
    Bot bot({desk, clock, settings, pages, [&] { return uniform(generator); }, exit_now,
             [&log](std::string_view message) { log << message << "\n"; }},
            options.data_dir.empty() ? ProgramFolder() : options.data_dir, options.pace);

    const auto settle = [&] {
        // The next input line waits until every line the room has shown is handled.
        do {
            desk.Pump();
        } while (!bot.Idle());
    };

    bot.StartUp();
    settle();
    std::string speaker = "Guest";
    std::string raw;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string line = DecodeText(raw);
        if (StartsWith(line, "/as ")) {
            if (!TrimBlanks(line.substr(4)).empty()) speaker = TrimBlanks(line.substr(4));
        } else if (StartsWith(line, "/enter ")) {
            room.Enter(TrimBlanks(line.substr(7)));
        } else if (StartsWith(line, "/leave ")) {
            room.Leave(TrimBlanks(line.substr(7)));
        } else if (StartsWith(line, "/tick ")) {
            bot.state().SetCheck(SwitchNumber(line.substr(6)), true);
        } else if (StartsWith(line, "/untick ")) {
            bot.state().SetCheck(SwitchNumber(line.substr(8)), false);
        } else if (line == "/save") {
            bot.Save();
        } else if (line == "/quit") {
            break;
        } else if (!line.empty()) {
            room.SayAs(speaker, line);
        }
        settle();
    }
    bot.ShutDown();
    settle();
    return 0;
}

}  // namespace infobot
