/*
 * Turns one typed line into a ConsoleInput: chat text, a known slash word with its argument, or an
 * unknown word. ParseConsoleInput splits the line, looks the word up in kWords and has
 * SwitchNumber check the argument of the two switch commands. A missing or wrong argument is not
 * reported here but left in the result for the code that runs the command.
 */
#include "app/console_input.h"

#include <array>
#include <charconv>
#include <utility>

#include "bot/bot_state.h"
#include "common/text.h"

namespace infobot {
namespace {

using Kind = ConsoleInput::Kind;

constexpr std::array<std::pair<std::string_view, Kind>, 8> kWords = {{
    {"/as", Kind::kAs},
    {"/enter", Kind::kEnter},
    {"/leave", Kind::kLeave},
    {"/tick", Kind::kTick},
    {"/untick", Kind::kUntick},
    {"/save", Kind::kSave},
    {"/quit", Kind::kQuit},
    {"/help", Kind::kHelp},
}};

// Returns the switch number argument names, or 0 when it is no whole number in range.
int SwitchNumber(std::string_view argument) {
    int n = 0;
    const auto [end, error] =
        std::from_chars(argument.data(), argument.data() + argument.size(), n);
    // from_chars stops at the first character that is no digit, so the end check turns down "7x";
    // a number too big for int comes back as an error, and "-1" parses but fails the range check.
    if (argument.empty() || error != std::errc() || end != argument.data() + argument.size() ||
        n < 1 || n > kSwitchCount) {
        return 0;
    }
    return n;
}

}  // namespace

ConsoleInput ParseConsoleInput(std::string_view line) {
    ConsoleInput out;
    if (line.empty()) return out;
    if (StartsWith(line, "//") || line.front() != '/') {
        out.kind = Kind::kSay;
        out.text = std::string(StartsWith(line, "//") ? line.substr(1) : line);
        return out;
    }
    const std::size_t blank = line.find(' ');
    // Without a space blank is npos, and substr then takes the whole line: "/save" gives that word
    // and an empty text.
    out.word = std::string(line.substr(0, blank));
    if (blank != std::string_view::npos) out.text = TrimBlanks(line.substr(blank + 1));
    // Stays unknown unless a word matches exactly, case included: "/Tick" is no command.
    out.kind = Kind::kUnknown;
    for (const auto& [word, kind] : kWords) {
        if (out.word == word) out.kind = kind;
    }
    if (out.kind == Kind::kTick || out.kind == Kind::kUntick) out.number = SwitchNumber(out.text);
    return out;
}

std::ostream& operator<<(std::ostream& out, const ConsoleInput& input) {
    return out << "{kind " << static_cast<int>(input.kind) << ", word \"" << input.word
               << "\", text \"" << input.text << "\", number " << input.number << "}";
}

}  // namespace infobot
