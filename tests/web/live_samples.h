#pragma once

// One answer of each key-free service the lookups read, written for these tests from the
// services' documented formats (values made up; only the shapes matter).

namespace infobot::test_support {

// Zippopotam.us, "GET /us/10001": the format shown on zippopotam.us and in the
// Zippopotamus project's README (fields "post code", "country", "country abbreviation",
// "places" with "place name", "longitude", "state", "state abbreviation", "latitude";
// coordinates as text). An unknown code is answered 404 with "{}".
inline constexpr char kZippopotamFound[] = R"({
  "post code": "10001",
  "country": "United States",
  "country abbreviation": "US",
  "places": [
    {
      "place name": "New York City",
      "longitude": "-73.9967",
      "state": "New York",
      "state abbreviation": "NY",
      "latitude": "40.7484"
    }
  ]
})";

// Open-Meteo, "GET /v1/forecast?latitude=..&longitude=..&current=...": the format of the
// forecast API's documentation (open-meteo.com/en/docs): "current" holds the asked
// variables, "current_units" their units; weather_code is a WMO code (2: partly cloudy).
inline constexpr char kOpenMeteoFound[] = R"({
  "latitude": 40.74626,
  "longitude": -73.99,
  "generationtime_ms": 0.05,
  "utc_offset_seconds": 0,
  "timezone": "GMT",
  "timezone_abbreviation": "GMT",
  "elevation": 15.0,
  "current_units": {
    "time": "iso8601",
    "interval": "seconds",
    "temperature_2m": "°F",
    "apparent_temperature": "°F",
    "weather_code": "wmo code",
    "wind_speed_10m": "mp/h",
    "wind_direction_10m": "°",
    "visibility": "m"
  },
  "current": {
    "time": "2026-12-15T07:45",
    "interval": 900,
    "temperature_2m": 72.3,
    "apparent_temperature": 69.8,
    "weather_code": 2,
    "wind_speed_10m": 9.2,
    "wind_direction_10m": 312,
    "visibility": 16100.0
  }
})";

// Free Dictionary API (dictionaryapi.dev), "GET /api/v2/entries/en/apple": the v2 format of
// the project's README (an array of entries with "word", "phonetics", "meanings" of
// "partOfSpeech" and "definitions", and "sourceUrls"). An unknown word is answered 404 with
// {"title": "No Definitions Found", "message": ..., "resolution": ...}.
inline constexpr char kDictionaryApiFound[] = R"([
  {
    "word": "apple",
    "phonetic": "/ˈæp.əl/",
    "phonetics": [{"text": "/ˈæp.əl/", "audio": ""}],
    "meanings": [
      {
        "partOfSpeech": "noun",
        "definitions": [
          {
            "definition": "A common, round fruit produced by the tree Malus domestica. It is eaten raw or cooked.",
            "synonyms": [],
            "antonyms": []
          }
        ],
        "synonyms": [],
        "antonyms": []
      }
    ],
    "license": {"name": "CC BY-SA 3.0", "url": "https://creativecommons.org/licenses/by-sa/3.0"},
    "sourceUrls": ["https://en.wiktionary.org/wiki/apple"]
  }
])";

inline constexpr char kDictionaryApiNotFound[] = R"({
  "title": "No Definitions Found",
  "message": "Sorry pal, we couldn't find definitions for the word you were looking for.",
  "resolution": "You can try the search again at later time or head to the web instead."
})";

// Wiktionary REST API, "GET /api/rest_v1/page/definition/zephyr": the DefinitionResponse of
// the Wikimedia REST API's documentation (entries by language code, each with
// "partOfSpeech", "language" and "definitions" whose "definition" is HTML).
inline constexpr char kWiktionaryFound[] = R"({
  "en": [
    {
      "partOfSpeech": "Noun",
      "language": "English",
      "definitions": [
        {
          "definition": "A <a rel=\"mw:WikiLink\" href=\"/wiki/west\" title=\"west\">west</a> wind; a gentle &amp; pleasant breeze.",
          "examples": ["A zephyr stirred the curtains."],
          "parsedExamples": []
        }
      ]
    }
  ]
})";

// Free Dictionary API, "GET /api/v2/entries/en/mile" and ".../color": the same format; the
// definitions are Wiktionary's senses of these words as the service passes them on, with
// the periods that are no sentence's end (a decimal, "U.S.", "e.g.", "etc.", "St.").
inline constexpr char kDictionaryApiMile[] = R"([
  {
    "word": "mile",
    "phonetic": "/maɪl/",
    "phonetics": [],
    "meanings": [
      {
        "partOfSpeech": "noun",
        "definitions": [
          {
            "definition": "The international mile: a unit of length precisely equal to 1.609344 kilometers established by treaty among Anglophone nations in 1959, divided into 5,280 international feet.",
            "synonyms": [],
            "antonyms": []
          }
        ],
        "synonyms": [],
        "antonyms": []
      }
    ],
    "license": {"name": "CC BY-SA 3.0", "url": "https://creativecommons.org/licenses/by-sa/3.0"},
    "sourceUrls": ["https://en.wiktionary.org/wiki/mile"]
  }
])";
inline constexpr char kDictionaryApiColor[] = R"([
  {
    "word": "color",
    "phonetics": [],
    "meanings": [
      {
        "partOfSpeech": "noun",
        "definitions": [
          {"definition": "(U.S.) The spectral composition of visible light. It is seen by the eye.", "synonyms": [], "antonyms": []}
        ],
        "synonyms": [],
        "antonyms": []
      }
    ],
    "sourceUrls": ["https://en.wiktionary.org/wiki/color"]
  }
])";

// Wiktionary REST API, "GET /api/rest_v1/page/definition/elegy": the same format, with the
// markup Wiktionary's templates give a sense label ({{lb|en|literature}}: brackets and label
// in spans of their own), a gloss in quotes ({{m|enm|bred||bread}}) and the entities its
// HTML carries.
inline constexpr char kWiktionaryLabels[] = R"({
  "en": [
    {
      "partOfSpeech": "Noun",
      "language": "English",
      "definitions": [
        {
          "definition": "<span class=\"usage-label-sense\"><span class=\"ib-brac\">(</span><span class=\"ib-content\"><a rel=\"mw:WikiLink\" href=\"/wiki/literature\" title=\"literature\">literature</a></span><span class=\"ib-brac\">)</span></span> A type of poetry&#160;&mdash; a mournful poem, from <i class=\"Latn mention\" lang=\"enm\"><a rel=\"mw:WikiLink\" href=\"/wiki/bred#Middle_English\">bred</a></i> <span class=\"mention-gloss-paren annotation-paren\">(</span><span class=\"mention-gloss-double-quote\">“</span><span class=\"mention-gloss\">bread</span><span class=\"mention-gloss-double-quote\">”</span><span class=\"mention-gloss-paren annotation-paren\">)</span>, 1500&ndash;1600&hellip;",
          "examples": [],
          "parsedExamples": []
        }
      ]
    }
  ]
})";

// Wiktionary REST API, "GET /api/rest_v1/page/definition/Emily" (titles are case-sensitive):
// the same format; a given name's sense is the text Wiktionary's {{given name}} template
// makes ("A female given name from Hebrew."), its words linked, after a surname's sense.
inline constexpr char kWiktionaryGivenName[] = R"({
  "en": [
    {
      "partOfSpeech": "Proper noun",
      "language": "English",
      "definitions": [
        {
          "definition": "An <a rel=\"mw:WikiLink\" href=\"/wiki/English\" title=\"English\">English</a> <a rel=\"mw:WikiLink\" href=\"/wiki/surname\" title=\"surname\">surname</a>.",
          "parsedExamples": []
        },
        {
          "definition": "A <a rel=\"mw:WikiLink\" href=\"/wiki/female\" title=\"female\">female</a> <a rel=\"mw:WikiLink\" href=\"/wiki/given_name\" title=\"given name\">given name</a> from <a rel=\"mw:WikiLink\" href=\"/wiki/Latin\" title=\"Latin\">Latin</a>, popular since the 19th century.",
          "examples": ["Emily was the most popular name in 2000."]
        }
      ]
    }
  ]
})";

// Datamuse, "GET /words?rel_syn=happy" (and rel_ant): the format of datamuse.com/api (an
// array of {"word", "score"}, best first; empty when none are known).
inline constexpr char kDatamuseSynonyms[] =
    R"([{"word":"glad","score":1503},{"word":"felicitous","score":1254},{"word":"well-chosen","score":1020}])";
inline constexpr char kDatamuseAntonyms[] = R"([{"word":"unhappy","score":2001}])";

}  // namespace infobot::test_support
