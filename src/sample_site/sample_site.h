#pragma once

// The sample pages bundled with the program (samples/pages, compiled in), answered the way
// the sites the lookups read would answer them, so the lookups can be tried without those
// sites: weather by zip code, both dictionaries and the thesaurus by word, the horoscope
// by sign, the name meaning by first name; and the list of commands that ".help" links to.

#include <span>
#include <string_view>

#include "bot/settings.h"
#include "sample_site/page_server.h"

namespace infobot {

struct SamplePageFile {
    std::string_view name;  // path under samples/pages, as "weather/10001.html"
    std::string_view body;
};

// Returns every bundled page.
std::span<const SamplePageFile> SamplePageFiles();

// Returns the bundled page called name; nothing when there is none.
const SamplePageFile* FindSamplePage(std::string_view name);

// Answers a request to any of the sites: the page for the zip code, word, sign or name
// asked for, else that site's page for an unknown one; 404 for an address of no site.
PageResponse AnswerFromSamplePages(const PageRequest& request);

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
void UsePageSources(Settings& settings, std::string_view host);

}  // namespace infobot
