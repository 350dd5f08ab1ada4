#include "app/console.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "app/session.h"
#include "bot/text.h"

namespace infobot {
namespace {

// Returns the number after a console command, or 0 when there is none.
int SwitchNumber(std::string_view text) {
    int n = 0;
    const std::string trimmed = TrimBlanks(text);
    std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), n);
    return n;
}

// Returns the rest of line after command and a blank, trimmed; nullopt when line is not
// that command.
std::optional<std::string> CommandArgument(const std::string& line, std::string_view command) {
    if (line.size() <= command.size() || !StartsWith(line, command) ||
        line[command.size()] != ' ') {
        return std::nullopt;
    }
    return TrimBlanks(std::string_view(line).substr(command.size() + 1));
}

}  // namespace

int RunConsole(const Options& options, std::istream& in, std::ostream& out, std::ostream& log) {
    Session session(options, log, [&out] {
        // ".exit" from the bot's own account: at once, no shut-down sequence.
        out.flush();
        std::_Exit(0);
    });
    if (!session.ok()) return 1;
    session.client().on_line = [&out](const std::string& sender, const std::string& text) {
        out << sender << ": " << text << "\n";
        out.flush();
    };
    Bot& bot = session.bot();
    client::LocalRoom* local = session.local_room();

    bot.StartUp();
    session.Settle();
    std::string speaker = "Guest";
    std::string raw;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string line = DecodeText(raw);
        if (const auto name = CommandArgument(line, "/as")) {
            if (!name->empty()) speaker = *name;
        } else if (const auto entering = CommandArgument(line, "/enter")) {
            if (local) local->Enter(*entering);
        } else if (const auto leaving = CommandArgument(line, "/leave")) {
            if (local) local->Leave(*leaving);
        } else if (const auto tick = CommandArgument(line, "/tick")) {
            bot.state().SetCheck(SwitchNumber(*tick), true);
        } else if (const auto untick = CommandArgument(line, "/untick")) {
            bot.state().SetCheck(SwitchNumber(*untick), false);
        } else if (line == "/save") {
            bot.Save();
        } else if (line == "/quit") {
            break;
        } else if (!line.empty()) {
            if (local) {
                local->SayAs(speaker, line);
            } else {
                // On a real network the console types as the bot's own account.
                session.room().Say(line);
            }
        }
        session.Settle();
    }
    bot.ShutDown();
    session.Settle();
    return 0;
}

}  // namespace infobot
