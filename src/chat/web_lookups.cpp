#include <optional>
#include <string>
#include <string_view>

#include "bot/log.h"
#include "bot/text.h"
#include "chat/handlers.h"
#include "web/dictionary.h"
#include "web/fetch_budget.h"
#include "web/horoscope.h"
#include "web/names.h"
#include "web/weather_mod.h"

namespace infobot {
namespace {

using Lookup = std::optional<std::string> (*)(ChatContext&, BudgetedFetcher&,
                                              const std::string& argument);

std::string RegisterFirst(const ChatInput& in) { return in.sender + ", register a handle first."; }

// The fetcher of one command: all its fetches together end within the time limit set.
BudgetedFetcher CommandFetcher(ChatContext& ctx, std::string what) {
    const std::string& setting = ctx.settings.Get("fetch_total_seconds");
    const auto total = ParseFetchSeconds(setting);
    if (!total) {
        ctx.log(Tagged(LogLevel::kWarning,
                       "fetch_total_seconds: \"" + setting +
                           "\" is not a number of seconds above 0 and up to 3600; using " +
                           DurationText(kDefaultFetchTotal)));
    }
    return BudgetedFetcher(ctx.fetcher, total.value_or(kDefaultFetchTotal), ctx.log,
                           std::move(what));
}

// The shape all lookups share: the sender's first row only, then the switch, then one
// answer (or none when the lookup has nothing to send).
Flow AnswerFromPage(ChatContext& ctx, const ChatInput& in, int check, std::string_view command,
                    Lookup lookup) {
    if (!FirstRowOfSender(ctx.state.lst, in.sender)) {
        Reply(ctx, RegisterFirst(in));
        return Flow::kFinished;
    }
    if (!ctx.state.Check(check)) {
        Reply(ctx, DisabledReply(command));
        return Flow::kEndLine;
    }
    BudgetedFetcher fetcher = CommandFetcher(ctx, std::string(command.substr(1)));
    if (const auto answer = lookup(ctx, fetcher, Argument(in))) Reply(ctx, *answer);
    return Flow::kEndLine;
}

Flow WeatherCommand(ChatContext& ctx, const ChatInput& in, WeatherMod& weather) {
    if (!FirstRowOfSender(ctx.state.lst, in.sender)) {
        Reply(ctx, RegisterFirst(in));
        return Flow::kFinished;
    }
    if (!ctx.state.Check(12)) {
        Reply(ctx, DisabledReply(".weather"));
        return Flow::kEndLine;
    }
    const std::string zip = Argument(in);
    // Events already waiting get their turn before the fetch blocks the thread.
    ctx.aol.Pause(0);
    BudgetedFetcher fetcher = CommandFetcher(ctx, "weather");
    const bool answered = weather.Lookup(fetcher, ctx.settings.Get("weather_host"), zip);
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

Flow CmdWeather(ChatContext& ctx, const ChatInput& in) {
    return WeatherCommand(ctx, in, ctx.weather);
}

Flow CmdDefinition(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, 13, ".definition",
                          [](ChatContext& c, BudgetedFetcher& f, const std::string& word) {
                              return DefinitionLookup(f, c.settings.Get("dictionary_host"),
                                                      c.settings.Get("dictionary2_host"), word);
                          });
}

Flow CmdSynonyms(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(
        ctx, in, 14, ".synonyms", [](ChatContext& c, BudgetedFetcher& f, const std::string& word) {
            return ThesaurusLookup(f, c.settings.Get("thesaurus_host"), word, Thesaurus::kSynonyms);
        });
}

Flow CmdAntonyms(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(
        ctx, in, 14, ".antonyms", [](ChatContext& c, BudgetedFetcher& f, const std::string& word) {
            return ThesaurusLookup(f, c.settings.Get("thesaurus_host"), word, Thesaurus::kAntonyms);
        });
}

Flow CmdHoroscope(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, 15, ".horoscope",
                          [](ChatContext& c, BudgetedFetcher& f, const std::string& sign) {
                              return HoroscopeLookup(f, c.settings.Get("horoscope_host"), sign);
                          });
}

Flow CmdName(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, 21, ".name",
                          [](ChatContext& c, BudgetedFetcher& f, const std::string& name) {
                              return NameLookup(f, c.settings.Get("names_host"), name);
                          });
}

}  // namespace infobot
