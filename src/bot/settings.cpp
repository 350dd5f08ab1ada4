#include "bot/settings.h"

#include "bot/text.h"

namespace infobot {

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
        // IRC: pacing, flood guard, identity, TLS and SASL (the README's IRC section).
        {"irc_burst", "4"},
        {"irc_interval", "1"},
        {"irc_flood_lines", "8"},
        {"irc_flood_seconds", "20"},
        {"irc_flood_ignore", "120"},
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
        {"live_user_agent", "infobot/1.0 (chat-room info bot)"},
    };
    return kDefaults;
}

Settings::Settings() {
    for (const auto& [key, value] : Defaults()) values_[key] = value;
}

const std::string& Settings::Get(std::string_view key) const {
    static const std::string kEmpty;
    const auto it = values_.find(key);
    return it == values_.end() ? kEmpty : it->second;
}

bool Settings::Set(std::string_view key, std::string value) {
    const auto it = values_.find(key);
    if (it == values_.end()) return false;
    it->second = std::move(value);
    return true;
}

bool Settings::SetFromText(std::string_view assignment) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string_view::npos) return false;
    const auto trim = [](std::string_view s) {
        const std::size_t first = s.find_first_not_of(" \t");
        if (first == std::string_view::npos) return std::string();
        const std::size_t last = s.find_last_not_of(" \t\r");
        return std::string(s.substr(first, last - first + 1));
    };
    return Set(trim(assignment.substr(0, equals)), trim(assignment.substr(equals + 1)));
}

std::vector<std::string> Settings::LoadIni(std::string_view text) {
    std::vector<std::string> problems;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) continue;
        line = line.substr(first);
        if (line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
        if (!SetFromText(line)) {
            problems.push_back("line " + std::to_string(number) +
                               ": not a known key=value: " + DecodeText(line));
        }
    }
    return problems;
}

std::vector<std::string> Settings::ProtectedNames() const {
    std::vector<std::string> names;
    std::string_view rest = Get("protected_names");
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string name = TrimBlanks(rest.substr(0, comma));
        if (!name.empty()) names.push_back(std::move(name));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return names;
}

}  // namespace infobot
