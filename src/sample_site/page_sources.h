#pragma once

// Where the sample site serves what the lookups fetch, and how settings point at it. Kept
// apart from the server so that the program can point its settings at a page server running
// in another process without linking the server.

#include <string>
#include <string_view>

#include "bot/settings.h"

namespace infobot {

// Where the list of commands (samples/commands.txt) is served.
inline constexpr std::string_view kCommandsPagePath = "/downloads/commands.txt";

// The settings of the hosts whose pages the lookups fetch.
inline constexpr std::string_view kFetchedHostSettings[] = {
    "weather_host",   "dictionary_host", "dictionary2_host",
    "thesaurus_host", "horoscope_host",  "names_host",
};

// The settings that choose where a lookup answers from.
inline constexpr std::string_view kLookupSourceSettings[] = {
    "weather_source", "dictionary_source", "dictionary2_source", "thesaurus_source"};

// Points every lookup that fetches at the page formats served on host.
inline void UsePageSources(Settings& settings, std::string_view host) {
    for (const std::string_view key : kFetchedHostSettings) settings.Set(key, std::string(host));
    for (const std::string_view key : kLookupSourceSettings) settings.Set(key, "page");
}

}  // namespace infobot
