/*
 * Carries out the console commands that ParseConsoleInput has already told apart and answers them
 * on the feedback stream. RunConsoleCommand picks the case by kind and hands switch changes to
 * TickOrUntick and saves to Save, which both work on the Bot it was given. Refusals go through
 * RefuseConsoleLine, so they share one opening word. A false return is the caller's signal to end.
 */
#include "app/console_commands.h"

#include <string>

#include "bot/file_io.h"
#include "bot/switches.h"
#include "chat/bot.h"

namespace infobot {
namespace {

// Relies on number being 0 or a valid switch, as ParseConsoleInput leaves it: 0 is refused, and
// any other value indexes kSwitches as it is, without subtracting 1.
void TickOrUntick(const ConsoleInput& in, Bot& bot, std::ostream& feedback) {
    if (in.number == 0) {
        RefuseConsoleLine(
            feedback, in.word + " needs a switch number from 1 to " + std::to_string(kSwitchCount));
        return;
    }
    const bool tick = in.kind == ConsoleInput::Kind::kTick;
    bot.state().SetCheck(in.number, tick);
    feedback << "switch " << in.number << " ("
             << kSwitches[static_cast<std::size_t>(in.number)].caption << ") "
             << (tick ? "ticked" : "unticked") << "\n";
}

void Save(Bot& bot, std::ostream& feedback) {
    if (bot.Save()) {
        feedback << "saved Records.txt, banned.txt and quotes.txt in "
                 << file_io::PathText(bot.data_dir()) << "\n";
    } else {
        feedback << "the save failed; the reason is in the log\n";
    }
}

}  // namespace

void RefuseConsoleLine(std::ostream& feedback, std::string_view why) {
    feedback << "refused: " << why << "\n";
}

bool RunConsoleCommand(const ConsoleInput& in, Bot& bot, std::ostream& feedback,
                       std::string_view help) {
    using Kind = ConsoleInput::Kind;
    switch (in.kind) {
        case Kind::kTick:
        case Kind::kUntick:
            TickOrUntick(in, bot, feedback);
            break;
        case Kind::kSave:
        case Kind::kQuit:
        case Kind::kHelp:
            // A stray argument stops the command, so "/quit now" is refused and the bot runs on.
            if (!in.text.empty()) {
                RefuseConsoleLine(feedback, in.word + " takes nothing after it");
            } else if (in.kind == Kind::kQuit) {
                return false;
            } else if (in.kind == Kind::kHelp) {
                feedback << help;
            } else {
                Save(bot, feedback);
            }
            break;
        case Kind::kAs:
        case Kind::kEnter:
        case Kind::kLeave:
            // Refused whatever the text holds, so the caller must deal with a person's command
            // that has a name before it calls this.
            RefuseConsoleLine(feedback, in.word + " needs a screen name");
            break;
        case Kind::kUnknown:
            RefuseConsoleLine(
                feedback, "unknown command " + in.word + " (/help lists them; //TEXT says /TEXT)");
            break;
        case Kind::kNothing:
        case Kind::kSay:
            break;
    }
    feedback.flush();
    return true;
}

}  // namespace infobot
