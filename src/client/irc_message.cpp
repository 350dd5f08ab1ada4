/*
 * Turns one raw IRC line into an IrcMessage and builds outgoing lines from a command and its
 * parameters. Parsing walks the line once with a shared index: tags after '@', then the prefix
 * after ':', then the command and its parameters, each step leaving the index where the next
 * begins. Splitting is done on the raw bytes, and text is decoded to UTF-8 only as each field is
 * stored. Both directions apply the same command check and report failure as nullopt.
 */
#include "client/irc_message.h"

#include <algorithm>

#include "common/text.h"

namespace client {
namespace {

// Plain ASCII ranges, so the result depends neither on the locale nor on whether char is signed.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ValidCommand(std::string_view word) {
    if (word.empty()) return false;
    // A first digit commits the word to being a numeric: "001" passes, "01" and "001a" do not.
    if (IsDigit(word[0])) return word.size() == 3 && std::all_of(word.begin(), word.end(), IsDigit);
    return std::all_of(word.begin(), word.end(), IsLetter);
}

void SkipBlanks(std::string_view text, std::size_t& i) {
    while (i < text.size() && text[i] == ' ') ++i;
}

// Returns the word at i (up to the next blank) and moves i past it.
std::string_view NextWord(std::string_view text, std::size_t& i) {
    // At the end of the text the word comes out empty, which ValidCommand later turns down.
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    return text.substr(start, i - start);
}

// Undoes the IRCv3 escaping of a tag value.
std::string UnescapeTagValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // Steps onto the escaped character, so the loop's own increment then moves past the pair.
        if (++i == value.size()) break;  // a lone backslash at the end is dropped
        switch (value[i]) {
            case ':':
                out += ';';
                break;
            case 's':
                out += ' ';
                break;
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            default:
                // A doubled backslash ends here as a single one, and an unknown escape just loses
                // its backslash.
                out += value[i];
                break;
        }
    }
    return out;
}

void ParseTags(std::string_view text, IrcMessage& message) {
    std::size_t start = 0;
    // With "a=1;b" the tags are "a=1" and "b"; the last end equals the size, so start lands one
    // past it and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view tag = text.substr(start, end - start);
        if (!tag.empty()) {
            const std::size_t eq = tag.find('=');
            const std::string_view key = tag.substr(0, eq);
            // A tag without '=' and one with nothing after it both store an empty value.
            const std::string value =
                eq == std::string_view::npos ? std::string() : UnescapeTagValue(tag.substr(eq + 1));
            message.tags.emplace_back(infobot::DecodeText(key), infobot::DecodeText(value));
        }
        start = end + 1;
    }
}

void ParsePrefix(std::string_view prefix, IrcMessage& message) {
    message.prefix = infobot::DecodeText(prefix);
    const std::size_t bang = prefix.find('!');
    // The search starts at '!' when there is one, so the host is what follows the first '@' after
    // the user part.
    const std::size_t at = prefix.find('@', bang == std::string_view::npos ? 0 : bang);
    // npos is the largest value, so min picks whichever mark is present; with neither, the whole
    // prefix (a server name, say) becomes the nick.
    const std::size_t nick_end = std::min(bang, at);
    message.nick = infobot::DecodeText(prefix.substr(0, nick_end));
    if (bang != std::string_view::npos) {
        const std::size_t user_end = at == std::string_view::npos ? prefix.size() : at;
        message.user = infobot::DecodeText(prefix.substr(bang + 1, user_end - bang - 1));
    }
    if (at != std::string_view::npos) message.host = infobot::DecodeText(prefix.substr(at + 1));
}

// CR or LF inside a parameter would end the line early, and the server would read the rest as
// another command.
bool Forbidden(char c) { return c == '\r' || c == '\n' || c == '\0'; }

}  // namespace

std::optional<IrcMessage> ParseIrcLine(std::string_view line) {
    // CR, LF and NUL never belong inside a message: the line ends at the first of them.
    line = line.substr(0, std::min(line.find_first_of(std::string_view("\r\n\0", 3)), line.size()));
    IrcMessage message;
    std::size_t i = 0;
    SkipBlanks(line, i);
    if (i < line.size() && line[i] == '@') {
        ++i;
        ParseTags(NextWord(line, i), message);
        SkipBlanks(line, i);
    }
    if (i < line.size() && line[i] == ':') {
        ++i;
        ParsePrefix(NextWord(line, i), message);
        SkipBlanks(line, i);
    }
    const std::string_view command = NextWord(line, i);
    if (!ValidCommand(command)) return std::nullopt;
    // Upper case lets the dispatch table compare by plain equality.
    message.command = infobot::UCase(command);
    for (;;) {
        SkipBlanks(line, i);
        if (i >= line.size()) break;
        if (line[i] == ':') {
            // Takes the rest with its blanks, even when empty: "PRIVMSG #a :hi there" gives "#a"
            // and "hi there".
            message.params.push_back(infobot::DecodeText(line.substr(i + 1)));
            break;
        }
        message.params.push_back(infobot::DecodeText(NextWord(line, i)));
    }
    return message;
}

std::optional<std::string> FormatIrcLine(std::string_view command,
                                         const std::vector<std::string>& params) {
    if (!ValidCommand(command)) return std::nullopt;
    std::string line(command);
    for (std::size_t k = 0; k < params.size(); ++k) {
        const std::string& param = params[k];
        if (std::any_of(param.begin(), param.end(), Forbidden)) return std::nullopt;
        const bool needs_colon =
            param.empty() || param[0] == ':' || param.find(' ') != std::string::npos;
        // Only the last parameter may carry ':', since the reader takes everything after it as one
        // parameter.
        if (needs_colon && k + 1 < params.size()) return std::nullopt;
        line += needs_colon ? " :" : " ";
        line += param;
    }
    line += "\r\n";
    return line;
}

// Works byte by byte and leaves bytes outside ASCII alone, so the length never changes: "Bot[1]"
// becomes "bot{1}". Lower both names before comparing them.
std::string IrcLower(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c == '[') {
            c = '{';
        } else if (c == ']') {
            c = '}';
        } else if (c == '\\') {
            c = '|';
        } else if (c == '~') {
            c = '^';
        }
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const IrcMessage& message) {
    out << "{tags:[";
    for (const auto& [key, value] : message.tags) out << key << "=" << value << ";";
    out << "] prefix:" << message.prefix << " (" << message.nick << "|" << message.user << "|"
        << message.host << ") command:" << message.command << " params:[";
    // The angle brackets make empty parameters and outer blanks visible.
    for (const std::string& param : message.params) out << "<" << param << ">";
    return out << "]}";
}

}  // namespace client
