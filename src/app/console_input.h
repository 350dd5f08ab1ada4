#pragma once

// The console's protocol, parsed once for every program that reads it (the console on
// Linux and on Windows, and the Windows test client): "/as NAME", "/enter NAME",
// "/leave NAME", "/tick N", "/untick N", "/save", "/quit", "/help", "//TEXT" (says "/TEXT")
// and any other text, said in the room.

#include <ostream>
#include <string>
#include <string_view>

namespace infobot {

struct ConsoleInput {
    enum class Kind {
        kNothing,  // an empty line
        kSay,      // text is said in the room
        kAs,       // text: who says the later lines (empty when missing)
        kEnter,    // text: who enters the room (empty when missing)
        kLeave,    // text: who leaves it (empty when missing)
        kTick,     // number: the switch to tick; 0 when the argument is no switch number
        kUntick,   // number: the switch to untick; 0 likewise
        kSave,     // text: what follows the word, a mistake unless empty
        kQuit,     // text: likewise
        kHelp,     // text: likewise
        kUnknown,  // a slash word of no command; text: what follows it
    };
    Kind kind = Kind::kNothing;
    std::string word;  // the slash word as typed ("/tick"); empty for kNothing and kSay
    std::string text;
    int number = 0;

    bool operator==(const ConsoleInput&) const = default;
};

// Parses one line (without its line break). A slash word ends at the first space; what
// follows it is taken without its leading and trailing blanks.
ConsoleInput ParseConsoleInput(std::string_view line);

std::ostream& operator<<(std::ostream& out, const ConsoleInput& input);

}  // namespace infobot
