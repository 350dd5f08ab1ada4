#pragma once

// Lookups from key-free JSON services of today's web, each fetched through the command's
// budget and read with a JSON library; the replies keep the shapes of the page lookups.
//
// Weather: a US zip code's place and coordinates from a Zippopotam.us-style geocoder
// ("/us/<zip>": {"places": [{"place name", "state abbreviation", "latitude",
// "longitude"}]}, 404 for an unknown zip code), then the current conditions from an
// Open-Meteo-style forecast ("/v1/forecast?latitude=..&longitude=..&current=...":
// {"current": {...}, "current_units": {...}}).
// Definitions: a Free Dictionary API-style service ("/api/v2/entries/en/<word>": an array
// of entries with "meanings"[]."definitions"[]."definition" and "sourceUrls", 404 for an
// unknown word), and Wiktionary's REST definitions ("/api/rest_v1/page/definition/<word>":
// {"en": [{"definitions": [{"definition": "<html>"}]}]}, 404 for an unknown word); the same
// for first names, whose entries say "A female given name from Hebrew.".
// Synonyms and antonyms: a Datamuse-style service ("/words?rel_syn=<word>" or rel_ant: an
// array of {"word", "score"}, empty when none are known).

#include <string>
#include <string_view>

#include "web/fetch_budget.h"

namespace infobot {

// The names a *_source setting takes.
inline constexpr std::string_view kPageSource = "page";
inline constexpr std::string_view kOpenMeteoSource = "open-meteo";
inline constexpr std::string_view kDictionaryApiSource = "dictionaryapi";
inline constexpr std::string_view kWiktionarySource = "wiktionary";
inline constexpr std::string_view kDatamuseSource = "datamuse";

// How a source answered.
enum class Outcome { kFound, kNotFound, kFailed };

// The current weather at a place, as the texts of the weather reply; a value the service
// did not give is a single blank.
struct LiveWeather {
    std::string city;
    std::string state;  // a blank and the state's code: " NY"
    std::string condition;
    std::string temperature;
    std::string feels_like;
    std::string wind;
    std::string visibility;

    bool operator==(const LiveWeather&) const = default;
};

// Where the live sources are and how the bot names itself to them.
struct LiveSite {
    std::string base;        // "https://api.example.org", no trailing path
    std::string user_agent;  // sent as User-Agent
};

// Returns the User-Agent for the live sources: agent with contact (an address or a web
// page where the bot's operator can be reached) added inside its comment,
// "infobot/1.0 (chat-room info bot; ops@example.org)"; agent alone without a contact.
std::string LiveUserAgent(std::string_view agent, std::string_view contact);

// Whether url is on Wikimedia's servers, which block a User-Agent without a contact.
bool IsWikimediaSite(std::string_view url);

// Finds the place of zip and its current weather: kNotFound for a zip code the geocoder
// does not know, kFailed when either service gives no usable answer (logged).
Outcome LiveWeatherLookup(BudgetedFetcher& fetcher, const LiveSite& geocoder,
                          const LiveSite& forecast, std::string_view zip, LiveWeather& weather);

// Returns "City, ST - condition, 72º Feels like 70º, wind is blowing ..., Visibility is ...".
std::string LiveWeatherReply(const LiveWeather& weather);

// The first dictionary: "<a href=...>word</a> - first sentence." (the word without a link
// when the service names no page for it).
Outcome DictionaryApiDefinition(BudgetedFetcher& fetcher, const LiveSite& site,
                                std::string_view word, std::string& answer);

// The second dictionary: "word - definition" without its closing period. kNotFound for a
// word it does not know, kFailed when it gives no usable answer (refused, blocked, busy,
// down, too slow: logged), which is no sign that the word does not exist.
Outcome WiktionaryDefinition(BudgetedFetcher& fetcher, const LiveSite& site, std::string_view word,
                             std::string& answer);

// The meaning of a first name from Wiktionary's entry for it, whose sense reads like "A
// female given name from Hebrew." (the title has the name's first letter in capitals):
// "name - [<b>Gender: </b>Female] [<b>Meaning: </b>] [<b>Origin: </b>Hebrew]", each part
// blank when the text does not give it; "Name not found." for a name without such a sense.
Outcome WiktionaryName(BudgetedFetcher& fetcher, const LiveSite& site, std::string_view name,
                       std::string& answer);

// "[Synonyms for word] - a, b, c" ("[Antonyms for ...") or the not-found text of the kind.
Outcome DatamuseThesaurus(BudgetedFetcher& fetcher, const LiveSite& site, std::string_view word,
                          bool antonyms, std::string& answer);

// Returns the WMO weather code's text ("Partly cloudy"); empty for a code it does not name.
std::string_view WeatherCodeText(int code);

// Returns the 16-point compass name of a direction in degrees ("NW").
std::string_view CompassPoint(double degrees);

// Returns text up to and including the period that ends its first sentence: a period
// followed by a blank or the end, not inside a number ("1.609"), not after a single capital
// ("J. Smith", "U.S.") or a known abbreviation ("e.g.", "etc.", "St."); all of text when
// no period ends a sentence.
std::string FirstSentence(std::string_view text);

// Returns the text of an HTML fragment: tags dropped, entities decoded, runs of white
// space made one blank, trimmed.
std::string PlainText(std::string_view html);

}  // namespace infobot
