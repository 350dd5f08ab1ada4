/*
 * Keeps the settings as text by key, starting from a table of defaults that also fixes which keys
 * exist. A key goes through CurrentName before it is looked up, so an old name reaches the same
 * value as its new one. LoadIni and AssignFromText split and trim their text and pass it to
 * Assign, which runs CheckValue before it stores; Set and SetFromText store without that check.
 * Both routes end in NoteName, which records old names and their warnings. Lists stay text until
 * ProtectedNames or TickedSwitches parses them.
 */
#include "bot/settings.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "bot/bot_state.h"
#include "common/text.h"

namespace infobot {
namespace {

bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// Accepts text only when the number fills it: "12x" stops at the x, " 12" fails at the blank, and
// a value too big for int reports an error, so each gives nullopt. A minus sign is read, so
// callers check the lower bound themselves.
std::optional<int> WholeNumber(std::string_view text) {
    int n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return n;
}

// "host" or "host:port" (an IPv6 address in brackets).
std::string CheckHost(std::string_view value) {
    constexpr char kNotAHost[] = "not a host[:port] (a host name without http:// or a path)";
    if (value.find('/') != std::string_view::npos) return kNotAHost;
    std::string_view host = value;
    std::string_view port;
    // Brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:80"
    // gives host "::1" and port ":80", whose colon is then dropped.
    if (StartsWith(host, "[")) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return "not a host[:port]";
        port = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (host.empty() ||
            host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
            return "not a host[:port]";
        }
        if (!port.empty() && port[0] != ':') return "not a host[:port]";
        if (!port.empty()) port.remove_prefix(1);
    } else {
        // Splits at the first colon, so "a:b:80" leaves "b:80" as the port, which fails as a
        // number.
        const std::size_t colon = host.find(':');
        if (colon != std::string_view::npos) {
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
            if (port.empty()) return "not a host[:port]";
        }
        // An empty host is refused here, so a *_host key can't be blanked to switch its lookup
        // off.
        if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostCharacter)) {
            return kNotAHost;
        }
    }
    if (!port.empty()) {
        const auto n = WholeNumber(port);
        if (!n || *n < 1 || *n > 65535) return "not a port from 1 to 65535";
    }
    return {};
}

std::string CheckWebAddress(std::string_view value) {
    const std::string lower = LCase(value);
    std::string_view rest = value;
    if (StartsWith(lower, "http://")) {
        rest.remove_prefix(7);
    } else if (StartsWith(lower, "https://")) {
        rest.remove_prefix(8);
    } else {
        return "not an http:// or https:// address";
    }
    if (rest.empty() || rest[0] == '/') return "an address without a host";
    if (value.find_first_of(" \t") != std::string_view::npos) return "an address with a blank";
    return {};
}

// Calls each(n, ticked-or-not) for the list "1,3-5,7"; returns the mistake, if any.
template <typename Each>
std::string ReadSwitches(std::string_view value, Each each) {
    // Works through the items from left to right and calls each as it goes, so the items before a
    // bad one have already taken effect when the mistake is returned. An empty value is a good
    // list with no switches.
    std::string_view rest = value;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string item = TrimBlanks(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (item.empty()) continue;
        // For "3-5" the dash is at 1, giving 3 and 5. Without a dash, substr takes the whole item
        // and last equals first. "-5" has no first number and "1-2-3" leaves "2-3" as the last, so
        // both are refused.
        const std::size_t dash = item.find('-');
        const auto first = WholeNumber(std::string_view(item).substr(0, dash));
        const auto last = dash == std::string::npos
                              ? first
                              : WholeNumber(std::string_view(item).substr(dash + 1));
        // With first at least 1, last at most kSwitchCount and first not above last, each number
        // passed on is in range; TickedSwitches indexes its vector by it without another check.
        if (!first || !last || *first < 1 || *last > kSwitchCount || *first > *last) {
            return "not a list of switch numbers from 1 to " + std::to_string(kSwitchCount) +
                   " (as 1,3-5,7): " + item;
        }
        for (int n = *first; n <= *last; ++n) each(n);
    }
    return {};
}

std::string CheckWholeNumber(std::string_view value, int max) {
    const auto n = WholeNumber(value);
    if (!n || *n < 0 || *n > max) return "not a whole number from 0 to " + std::to_string(max);
    return {};
}

std::string CheckSeconds(std::string_view value, double max) {
    double n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    // Written as !(n >= 0) so that "nan", which from_chars reads as a number, is refused: a plain
    // n < 0 would be false for it. "inf" fails against max.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || !(n >= 0) ||
        n > max) {
        return "not a number of seconds from 0 to " + DecimalText(static_cast<long long>(max));
    }
    return {};
}

// One of the names of a lookup's sources: its live service or "page".
std::string CheckSource(std::string_view value, std::string_view live) {
    // Only the value is lower-cased, so live must be passed in lower case. The value is stored as
    // typed, so "Page" passes and stays "Page".
    if (LCase(value) == "page" || LCase(value) == live) return {};
    return "not one of " + std::string(live) + ", page";
}

std::string CheckSwitches(std::string_view value) {
    return ReadSwitches(value, [](int) {});
}

// Returns line without a trailing comment: from a '#' or ';' that follows a blank or tab.
std::string_view WithoutComment(std::string_view line) {
    // Starts at 1 because a mark needs a blank before it: "#x" is kept whole, while " #x" is cut
    // down to its blank. The result of a non-empty line is therefore never empty.
    for (std::size_t i = 1; i < line.size(); ++i) {
        if ((line[i] == '#' || line[i] == ';') && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string Trim(std::string_view s) {
    // Dropping '\r' as well lets files with CRLF line ends read the same, since LoadIni splits at
    // '\n' only.
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

}  // namespace

// A key exists only if it has a row here: the constructor copies these rows, and Set and Assign
// refuse other keys. The name matters too, as CheckValue picks its check for keys ending in _host
// or _url by that ending. The defaults themselves are not run through CheckValue.
const std::vector<std::pair<std::string, std::string>>& Settings::Defaults() {
    static const std::vector<std::pair<std::string, std::string>> kDefaults = {
        {"commands_page", "http://www.example.com/downloads/commands.txt"},
        {"weather_host", "www.weather.com"},
        {"dictionary_host", "dictionary.reference.com"},
        {"dictionary2_host", "www.m-w.com"},
        {"thesaurus_host", "thesaurus.reference.com"},
        {"horoscope_host", "astrology.yahoo.com"},
        {"names_host", "www.babynames.com"},
        {"google_host", "www.google.com"},
        {"yahoo_host", "search.yahoo.com"},
        {"altavista_host", "www.altavista.com"},
        {"ebay_host", "search.ebay.com"},
        {"ebay_listing_host", "listings.ebay.com"},
        {"askjeeves_host", "www.ask.com"},
        {"protected_names", "dravenhold,zorv"},
        {"switches", "1,3-5,7-16,19-21"},
        // A network room: the pacing of the lines sent and the flood guard.
        {"send_burst", "4"},
        {"send_interval", "1"},
        {"flood_lines", "8"},
        {"flood_seconds", "20"},
        {"flood_ignore", "120"},
        // IRC: identity, TLS and SASL (the README's IRC section).
        {"irc_identity", "auto"},
        {"irc_ca_file", ""},
        {"irc_sasl_user", ""},
        {"irc_sasl_password_file", ""},
        {"irc_client_cert", ""},
        {"irc_client_key", ""},
        // Web lookups: the time all fetches of one command may take together, in seconds.
        {"fetch_total_seconds", "20"},
        // Web lookups: where each answers from. "page" reads the page format at its *_host;
        // the others are key-free JSON services at the *_url beside them.
        {"weather_source", "open-meteo"},
        {"zip_geocoder_url", "https://api.zippopotam.us"},
        {"forecast_url", "https://api.open-meteo.com"},
        {"dictionary_source", "dictionaryapi"},
        {"dictionaryapi_url", "https://api.dictionaryapi.dev"},
        {"dictionary2_source", "wiktionary"},
        {"wiktionary_url", "https://en.wiktionary.org"},
        {"thesaurus_source", "datamuse"},
        {"datamuse_url", "https://api.datamuse.com"},
        {"names_source", "page"},
        {"live_user_agent", "infobot/1.0 (chat-room info bot)"},
        // How the operator is reached, added to the User-Agent: Wikimedia asks for one.
        {"live_contact", ""},
        // The operator page (the README's "Operator page"): off while operator_listen is empty.
        {"operator_listen", ""},
        {"operator_password_file", ""},
        {"operator_tls_cert", ""},
        {"operator_tls_key", ""},
    };
    return kDefaults;
}

const std::vector<std::pair<std::string, std::string>>& Settings::RenamedKeys() {
    // These were the IRC room's own until any network room could pace and guard.
    static const std::vector<std::pair<std::string, std::string>> kRenamed = {
        {"irc_burst", "send_burst"},          {"irc_interval", "send_interval"},
        {"irc_flood_lines", "flood_lines"},   {"irc_flood_seconds", "flood_seconds"},
        {"irc_flood_ignore", "flood_ignore"},
    };
    return kRenamed;
}

// Looks the name up once and does not follow chains, so each row of RenamedKeys must lead straight
// to a key in Defaults. The view returned points into that table or at the caller's own text, so
// it must not outlive key.
std::string_view Settings::CurrentName(std::string_view key) {
    for (const auto& [old_name, current] : RenamedKeys()) {
        if (key == old_name) return current;
    }
    return key;
}

// The checks test the text alone; nothing is looked up or opened. A key that matches no line here,
// such as protected_names or the irc_* file settings, takes any text.
std::string Settings::CheckValue(std::string_view key, std::string_view value) {
    key = CurrentName(key);
    if (key == "commands_page") return CheckWebAddress(value);
    if (key == "switches") return CheckSwitches(value);
    if (key.ends_with("_host")) return CheckHost(value);
    if (key == "send_burst") return CheckWholeNumber(value, 100);
    if (key == "flood_lines") return CheckWholeNumber(value, 10000);
    if (key == "send_interval") return CheckSeconds(value, 60);
    if (key == "flood_seconds") return CheckSeconds(value, 86400);
    if (key == "flood_ignore") return CheckSeconds(value, 86400 * 7);
    // Unlike the source names, these words must match in case: "Auto" is refused.
    if (key == "irc_identity" && value != "auto" && value != "accounts" && value != "nick") {
        return "not one of auto, accounts, nick";
    }
    if (key == "fetch_total_seconds") {
        if (std::string problem = CheckSeconds(value, 3600); !problem.empty()) return problem;
        if (value.find_first_not_of("0.") == std::string_view::npos) return "not above 0";
        return {};
    }
    if (key == "weather_source") return CheckSource(value, "open-meteo");
    if (key == "dictionary_source") return CheckSource(value, "dictionaryapi");
    if (key == "dictionary2_source") return CheckSource(value, "wiktionary");
    if (key == "thesaurus_source") return CheckSource(value, "datamuse");
    if (key == "names_source") return CheckSource(value, "wiktionary");
    if (key.ends_with("_url")) return CheckWebAddress(value);
    return {};
}

// This fills in the complete set of keys; later changes overwrite values but never add or remove
// one.
Settings::Settings() {
    for (const auto& [key, value] : Defaults()) values_[key] = value;
}

// The reference is to the stored string itself, so a later Set or Assign of the same key changes
// what the caller sees. Unknown keys share one static empty string.
const std::string& Settings::Get(std::string_view key) const {
    static const std::string kEmpty;
    const auto it = values_.find(CurrentName(key));
    return it == values_.end() ? kEmpty : it->second;
}

// After Set("irc_burst", ...) this returns "irc_burst" for "send_burst". The view may point into
// old_names_, so it must not be kept across another Set or Assign, nor beyond the life of key.
std::string_view Settings::NameGiven(std::string_view key) const {
    const auto it = old_names_.find(CurrentName(key));
    return it == old_names_.end() ? key : std::string_view(it->second);
}

void Settings::NoteName(std::string_view given, std::string_view current) {
    // The latest name wins: setting a key under its current name forgets the old one. A warning
    // already given stays.
    if (given == current) {
        old_names_.erase(std::string(current));
        return;
    }
    old_names_[std::string(current)] = std::string(given);
    std::string warning = "the setting " + std::string(given) + " is now called " +
                          std::string(current) + "; the old name still works for now";
    // The text depends only on the two names, so comparing whole warnings is enough to keep one
    // per old name however often it is used.
    if (std::find(warnings_.begin(), warnings_.end(), warning) == warnings_.end()) {
        warnings_.push_back(std::move(warning));
    }
}

// Stores the value unchecked, so code that reads settings can't assume every value would pass
// CheckValue.
bool Settings::Set(std::string_view key, std::string value) {
    const std::string_view current = CurrentName(key);
    const auto it = values_.find(current);
    if (it == values_.end()) return false;
    it->second = std::move(value);
    NoteName(key, current);
    return true;
}

std::string Settings::Assign(std::string_view key, std::string_view value) {
    const std::string_view current = CurrentName(key);
    // The key is looked up before its value is checked, as CheckValue returns no mistake for a key
    // it doesn't know.
    const auto it = values_.find(current);
    if (it == values_.end()) return "unknown setting \"" + std::string(key) + "\" (see --help)";
    if (std::string problem = CheckValue(current, value); !problem.empty()) {
        // Uses key, not current, so the message shows the name the user typed.
        return std::string(key) + ": " + problem + ": \"" + std::string(value) + "\"";
    }
    it->second = std::string(value);
    NoteName(key, current);
    return {};
}

std::string Settings::AssignFromText(std::string_view assignment) {
    const std::size_t equals = assignment.find('=');
    const std::string key = Trim(assignment.substr(0, std::min(equals, assignment.size())));
    // Must come before the value is taken: without a '=', equals + 1 wraps to 0 and the whole text
    // would become the value.
    if (equals == std::string_view::npos || key.empty()) return "not KEY=VALUE";
    return Assign(key, Trim(assignment.substr(equals + 1)));
}

bool Settings::SetFromText(std::string_view assignment) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string_view::npos) return false;
    return Set(Trim(assignment.substr(0, equals)), Trim(assignment.substr(equals + 1)));
}

// Reads to the end whatever goes wrong: a bad line adds a problem and leaves its key's value as it
// was. Keys the text doesn't name also keep their values, so a second call builds on the first.
std::vector<std::string> Settings::LoadIni(std::string_view text) {
    std::vector<std::string> problems;
    // A byte-order mark, as some editors write, is no part of the first key.
    if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    // Maps each key, under its current name, to the line that first set it; it lasts for this call
    // only, so a later load may set the same keys again.
    std::map<std::string, int, std::less<>> seen;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string raw = DecodeText(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank and comment lines are skipped, so the numbers match those an editor
        // shows.
        ++number;
        const std::string line = Trim(raw);
        const std::string at = "line " + std::to_string(number) + ": ";
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // WithoutComment always keeps the leading '[', so back() has a character to look at.
            if (Trim(WithoutComment(line)).back() != ']') {
                problems.push_back(at + "a section header without its ']'");
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        const std::string key =
            Trim(std::string_view(line).substr(0, std::min(equals, line.size())));
        if (equals == std::string::npos || key.empty()) {
            problems.push_back(at + "not a KEY = VALUE line: " + line);
            continue;
        }
        // The comment is cut before trimming, because the blank after '=' counts: "x = # note"
        // gives an empty value, while "x=#note" gives "#note".
        const std::string value = Trim(WithoutComment(std::string_view(line).substr(equals + 1)));
        // An old name and its new one are the same key.
        const std::string current(CurrentName(key));
        if (const auto first = seen.find(current); first != seen.end()) {
            problems.push_back(at + key + ": set a second time (first on line " +
                               std::to_string(first->second) + ")");
            continue;
        }
        // Noted before Assign, so a line with a bad value counts as well: a later good line for
        // that key is still reported as a repeat and not applied.
        seen.emplace(current, number);
        if (std::string problem = Assign(key, value); !problem.empty()) {
            problems.push_back(at + problem);
        }
    }
    return problems;
}

// Empty pieces are dropped and repeats are kept, so "a,, b" gives "a" and "b".
std::vector<std::string> Settings::ProtectedNames() const {
    std::vector<std::string> names;
    std::string_view rest = Get("protected_names");
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string name = TrimBlanks(rest.substr(0, comma));
        if (!name.empty()) names.push_back(std::move(name));
        // Ends the loop after the last name; without it, comma + 1 would wrap to 0 and rest would
        // never get shorter.
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return names;
}

std::vector<int> Settings::TickedSwitches() const {
    // One extra slot lets a switch number be its own index, with 0 unused. Marking first and
    // collecting afterwards gives ascending numbers without repeats: "5,1-3,2" becomes 1, 2, 3, 5.
    std::vector<bool> ticked(kSwitchCount + 1, false);
    // A value that got past CheckValue reads cleanly; anything else ticks what it can.
    ReadSwitches(Get("switches"), [&ticked](int n) { ticked[static_cast<std::size_t>(n)] = true; });
    std::vector<int> numbers;
    for (int n = 1; n <= kSwitchCount; ++n) {
        if (ticked[static_cast<std::size_t>(n)]) numbers.push_back(n);
    }
    return numbers;
}

}  // namespace infobot
