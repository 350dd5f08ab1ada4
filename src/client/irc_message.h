#pragma once

// One IRC protocol line as a typed value (RFC 1459/2812 with IRCv3 message tags), and the
// formatter for the lines the client sends.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace client {

struct IrcMessage {
    std::vector<std::pair<std::string, std::string>> tags;  // in line order, values unescaped
    std::string prefix;  // the whole prefix without ':'; empty when the line has none
    std::string nick;    // the prefix's nick (or server name), user and host parts
    std::string user;
    std::string host;
    std::string command;              // upper-cased
    std::vector<std::string> params;  // the trailing parameter last, its ':' removed

    bool operator==(const IrcMessage&) const = default;
};

// Parses one raw line (a trailing CR/LF is ignored); nullopt when it holds no valid command
// (a word of letters or a three-digit number). Text fields are decoded as UTF-8, or as
// Windows-1252 when they are not valid UTF-8.
std::optional<IrcMessage> ParseIrcLine(std::string_view line);

// Returns command and params as one line ending in CRLF (the last parameter written with ':'
// when it needs one); nullopt for an invalid command, a parameter holding CR, LF or NUL, or a
// middle parameter that is empty, starts with ':' or holds a blank.
std::optional<std::string> FormatIrcLine(std::string_view command,
                                         const std::vector<std::string>& params);

// Lower-cases an IRC name under the rfc1459 case mapping ("[]\~" are the upper case of "{}|^").
std::string IrcLower(std::string_view name);

std::ostream& operator<<(std::ostream& out, const IrcMessage& message);

}  // namespace client
