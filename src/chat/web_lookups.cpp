#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/commands.h"
#include "chat/handlers.h"
#include "common/log.h"
#include "common/text.h"
#include "web/dictionary.h"
#include "web/fetch_budget.h"
#include "web/horoscope.h"
#include "web/json_sources.h"
#include "web/names.h"
#include "web/weather_mod.h"

namespace infobot {
namespace {

using Lookup = std::optional<std::string> (*)(ChatContext&, BudgetedFetcher&,
                                              const std::string& argument);

// The fetcher of one command: all its fetches together end within the time limit set.
BudgetedFetcher CommandFetcher(ChatContext& ctx, std::string what) {
    const std::string& setting = ctx.services.settings.Get("fetch_total_seconds");
    const auto total = ParseFetchSeconds(setting);
    if (!total) {
        ctx.services.log(Tagged(LogLevel::kWarning,
                                "fetch_total_seconds: \"" + setting +
                                    "\" is not a number of seconds above 0 and up to 3600; using " +
                                    DurationText(kDefaultFetchTotal)));
    }
    return BudgetedFetcher(ctx.services.fetcher, total.value_or(kDefaultFetchTotal),
                           ctx.services.log, std::move(what));
}

enum class Source { kPage, kLive, kUnknown };

// Returns where the setting key sends a lookup: the page format, its live service, or
// nowhere (an unknown name, logged).
Source SourceOf(ChatContext& ctx, std::string_view key, std::string_view live) {
    const std::string& name = ctx.services.settings.Get(key);
    if (EqualsNoCase(name, kPageSource)) return Source::kPage;
    if (EqualsNoCase(name, live)) return Source::kLive;
    ctx.services.log(Tagged(LogLevel::kWarning, std::string(key) + ": no source is called \"" +
                                                    name + "\"; known are \"" + std::string(live) +
                                                    "\" and \"page\""));
    return Source::kUnknown;
}

LiveSite Site(const ChatContext& ctx, std::string_view url_key) {
    const Settings& settings = ctx.services.settings;
    return {settings.Get(url_key),
            LiveUserAgent(settings.Get("live_user_agent"), settings.Get("live_contact"))};
}

// The first dictionary, then the second one when the first does not know the word.
std::optional<std::string> Definition(ChatContext& ctx, BudgetedFetcher& fetcher,
                                      const std::string& word) {
    const std::string& host = ctx.services.settings.Get("dictionary_host");
    switch (SourceOf(ctx, "dictionary_source", kDictionaryApiSource)) {
        case Source::kPage: {
            // A first page that shows its "<title>" where the entry should be does not know
            // the word.
            auto first = CutDefinition(fetcher.GetPage(DefinitionAddress(host, word)), word, host);
            if (!first || !ContainsNoCase(*first, "<title>")) return first;
            break;
        }
        case Source::kLive: {
            std::string answer;
            const Outcome outcome =
                DictionaryApiDefinition(fetcher, Site(ctx, "dictionaryapi_url"), word, answer);
            if (outcome == Outcome::kFound) return answer;
            if (outcome == Outcome::kFailed) return std::nullopt;
            break;
        }
        case Source::kUnknown:
            return std::nullopt;
    }
    const std::string& host2 = ctx.services.settings.Get("dictionary2_host");
    switch (SourceOf(ctx, "dictionary2_source", kWiktionarySource)) {
        case Source::kPage:
            return CutDefinition2(fetcher.GetPage(Definition2Address(host2, word)), word);
        case Source::kLive: {
            std::string answer;
            const Outcome outcome =
                WiktionaryDefinition(fetcher, Site(ctx, "wiktionary_url"), word, answer);
            if (outcome == Outcome::kFound) return answer;
            // A source that did not answer is no page: nothing to send, as for the first one.
            if (outcome == Outcome::kFailed) return std::nullopt;
            break;
        }
        case Source::kUnknown:
            break;
    }
    return "Definition not found";
}

std::optional<std::string> ThesaurusAnswer(ChatContext& ctx, BudgetedFetcher& fetcher,
                                           const std::string& word, Thesaurus kind) {
    switch (SourceOf(ctx, "thesaurus_source", kDatamuseSource)) {
        case Source::kPage:
            return ThesaurusLookup(fetcher, ctx.services.settings.Get("thesaurus_host"), word,
                                   kind);
        case Source::kLive: {
            std::string answer;
            if (DatamuseThesaurus(fetcher, Site(ctx, "datamuse_url"), word,
                                  kind == Thesaurus::kAntonyms, answer) == Outcome::kFailed) {
                return std::nullopt;
            }
            return answer;
        }
        case Source::kUnknown:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> NameAnswer(ChatContext& ctx, BudgetedFetcher& fetcher,
                                      const std::string& name) {
    switch (SourceOf(ctx, "names_source", kWiktionarySource)) {
        case Source::kPage:
            return NameLookup(fetcher, ctx.services.settings.Get("names_host"), name);
        case Source::kLive: {
            std::string answer;
            if (WiktionaryName(fetcher, Site(ctx, "wiktionary_url"), name, answer) ==
                Outcome::kFailed) {
                return std::nullopt;
            }
            return answer;
        }
        case Source::kUnknown:
            break;
    }
    return std::nullopt;
}

// The shape all lookups share: dispatch has checked the sender's first row only, then the
// switch; then one answer (or none when the lookup has nothing to send).
Flow AnswerFromPage(ChatContext& ctx, const ChatInput& in, Lookup lookup) {
    BudgetedFetcher fetcher = CommandFetcher(ctx, std::string(in.command->name));
    if (const auto answer = lookup(ctx, fetcher, Argument(in))) Reply(ctx, *answer);
    return Flow::kEndLine;
}

// Dispatch has checked the sender's first row, then the switch.
Flow WeatherCommand(ChatContext& ctx, const ChatInput& in, WeatherMod& weather) {
    const std::string zip = Argument(in);
    // Events already waiting get their turn before the fetch blocks the thread.
    ctx.aol.Pause(0);
    BudgetedFetcher fetcher = CommandFetcher(ctx, "weather");
    const Source source = SourceOf(ctx, "weather_source", kOpenMeteoSource);
    if (source != Source::kPage) {
        LiveWeather now;
        const Outcome outcome = source == Source::kLive
                                    ? LiveWeatherLookup(fetcher, Site(ctx, "zip_geocoder_url"),
                                                        Site(ctx, "forecast_url"), zip, now)
                                    : Outcome::kFailed;
        if (outcome == Outcome::kNotFound || InStr(zip, "%") != 0) {
            Reply(ctx, "Invalid zipcode");
        } else if (outcome == Outcome::kFailed) {
            Reply(ctx, in.sender + ", the weather service did not answer.");
        } else {
            Reply(ctx, LiveWeatherReply(now));
        }
        return Flow::kEndLine;
    }
    const bool answered = weather.Lookup(fetcher, ctx.services.settings.Get("weather_host"), zip);
    // The site's not-found page ends its title where the place is cut: "...m -". A "%"
    // in the zip code is refused after the fetch, whether a page came or not.
    if ((answered && weather.values().state == "m -") || InStr(zip, "%") != 0) {
        Reply(ctx, "Invalid zipcode");
        return Flow::kEndLine;
    }
    // A reply built from no page at all would be nonsense made of old values.
    if (!answered) {
        Reply(ctx, in.sender + ", the weather service did not answer.");
        return Flow::kEndLine;
    }
    Reply(ctx, WeatherReply(weather.values()));
    return Flow::kEndLine;
}

}  // namespace

std::vector<std::string> LookupWarnings(const Settings& settings) {
    std::vector<std::string> warnings;
    const bool wiktionary = EqualsNoCase(settings.Get("dictionary2_source"), kWiktionarySource) ||
                            EqualsNoCase(settings.Get("names_source"), kWiktionarySource);
    if (wiktionary && IsWikimediaSite(settings.Get("wiktionary_url")) &&
        TrimBlanks(settings.Get("live_contact")).empty()) {
        warnings.push_back(
            "live_contact is not set: Wikimedia asks for a way to reach the operator in the "
            "User-Agent and may refuse the Wiktionary lookups without one");
    }
    return warnings;
}

Flow CmdWeather(ChatContext& ctx, const ChatInput& in) {
    return WeatherCommand(ctx, in, ctx.weather);
}

Flow CmdDefinition(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, [](ChatContext& c, BudgetedFetcher& f, const std::string& word) {
        return Definition(c, f, word);
    });
}

Flow CmdSynonyms(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, [](ChatContext& c, BudgetedFetcher& f, const std::string& word) {
        return ThesaurusAnswer(c, f, word, Thesaurus::kSynonyms);
    });
}

Flow CmdAntonyms(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, [](ChatContext& c, BudgetedFetcher& f, const std::string& word) {
        return ThesaurusAnswer(c, f, word, Thesaurus::kAntonyms);
    });
}

Flow CmdHoroscope(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, [](ChatContext& c, BudgetedFetcher& f, const std::string& sign) {
        return HoroscopeLookup(f, c.services.settings.Get("horoscope_host"), sign);
    });
}

Flow CmdName(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, [](ChatContext& c, BudgetedFetcher& f, const std::string& name) {
        return NameAnswer(c, f, name);
    });
}

}  // namespace infobot
