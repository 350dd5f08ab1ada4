#pragma once

// The sample pages bundled with the program (samples/pages, compiled in), answered the way
// the sites the lookups read would answer them, so the lookups can be tried without those
// sites: weather by zip code, both dictionaries and the thesaurus by word, the horoscope
// by sign, the name meaning by first name; and the list of commands that ".help" links to.

#include <span>
#include <string_view>

#include "sample_site/page_server.h"
#include "sample_site/page_sources.h"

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

}  // namespace infobot
