/*
 * Holds ParseConsoleInput to a table that pairs an input line with the whole ConsoleInput expected
 * of it: kind, command word, remaining text and switch number. The rows share no state, so their
 * order is free. A missing or bad argument still yields the command's own kind, so the parser
 * alone refuses nothing.
 */
#include "app/console_input.h"

#include <gtest/gtest.h>

namespace infobot {
namespace {

using Kind = ConsoleInput::Kind;

TEST(ConsoleInput, ParsesEachFormOfTheProtocol) {
    struct Case {
        const char* line;
        ConsoleInput expected;
    };
    // The number is 0 whenever the text is not a switch from 1 to 21: "/tick 22" keeps "22" as its
    // text but gets 0, and so does a value too large for an int.
    const Case cases[] = {
        {"", {}},
        {"hello there", {Kind::kSay, "", "hello there", 0}},
        {".help", {Kind::kSay, "", ".help", 0}},
        {" /as Bob", {Kind::kSay, "", " /as Bob", 0}},
        {"//me waves", {Kind::kSay, "", "/me waves", 0}},
        {"//", {Kind::kSay, "", "/", 0}},
        {"/as Bob Smith ", {Kind::kAs, "/as", "Bob Smith", 0}},
        {"/as", {Kind::kAs, "/as", "", 0}},
        {"/as   ", {Kind::kAs, "/as", "", 0}},
        {"/enter  Bob", {Kind::kEnter, "/enter", "Bob", 0}},
        {"/leave Bob", {Kind::kLeave, "/leave", "Bob", 0}},
        {"/tick 1", {Kind::kTick, "/tick", "1", 1}},
        {"/untick 21", {Kind::kUntick, "/untick", "21", 21}},
        {"/tick 22", {Kind::kTick, "/tick", "22", 0}},
        {"/tick 0", {Kind::kTick, "/tick", "0", 0}},
        {"/tick 3x", {Kind::kTick, "/tick", "3x", 0}},
        {"/tick -3", {Kind::kTick, "/tick", "-3", 0}},
        {"/tick 99999999999", {Kind::kTick, "/tick", "99999999999", 0}},
        {"/tick", {Kind::kTick, "/tick", "", 0}},
        {"/save", {Kind::kSave, "/save", "", 0}},
        {"/quit now", {Kind::kQuit, "/quit", "now", 0}},
        {"/help ", {Kind::kHelp, "/help", "", 0}},
        // The word ends at a space only, and is matched whole and as typed.
        {"/as\tBob", {Kind::kUnknown, "/as\tBob", "", 0}},
        {"/QUIT", {Kind::kUnknown, "/QUIT", "", 0}},
        {"/asked", {Kind::kUnknown, "/asked", "", 0}},
        {"/sync 4", {Kind::kUnknown, "/sync", "4", 0}},
        {"/", {Kind::kUnknown, "/", "", 0}},
    };
    for (const Case& c : cases) {
        // Names the input line in a failure, since all rows share one assertion.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseConsoleInput(c.line), c.expected);
    }
}

}  // namespace
}  // namespace infobot
