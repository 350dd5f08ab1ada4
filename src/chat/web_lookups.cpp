#include <optional>
#include <string>
#include <string_view>

#include "bot/text.h"
#include "chat/handlers.h"
#include "web/dictionary.h"
#include "web/horoscope.h"
#include "web/names.h"
#include "web/weather_mod.h"

namespace infobot {
namespace {

using Lookup = std::optional<std::string> (*)(ChatContext&, const std::string& argument);

std::string RegisterFirst(const ChatInput& in) { return in.sender + ", register a handle first."; }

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
    if (const auto answer = lookup(ctx, Argument(in))) Reply(ctx, *answer);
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
    const bool answered = weather.Lookup(ctx.fetcher, ctx.settings.Get("weather_host"), zip);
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
    return AnswerFromPage(ctx, in, 13, ".definition", [](ChatContext& c, const std::string& word) {
        return DefinitionLookup(c.fetcher, c.settings.Get("dictionary_host"),
                                c.settings.Get("dictionary2_host"), word);
    });
}

Flow CmdSynonyms(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, 14, ".synonyms", [](ChatContext& c, const std::string& word) {
        return ThesaurusLookup(c.fetcher, c.settings.Get("thesaurus_host"), word,
                               Thesaurus::kSynonyms);
    });
}

Flow CmdAntonyms(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, 14, ".antonyms", [](ChatContext& c, const std::string& word) {
        return ThesaurusLookup(c.fetcher, c.settings.Get("thesaurus_host"), word,
                               Thesaurus::kAntonyms);
    });
}

Flow CmdHoroscope(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, 15, ".horoscope", [](ChatContext& c, const std::string& sign) {
        return HoroscopeLookup(c.fetcher, c.settings.Get("horoscope_host"), sign);
    });
}

Flow CmdName(ChatContext& ctx, const ChatInput& in) {
    return AnswerFromPage(ctx, in, 21, ".name", [](ChatContext& c, const std::string& name) {
        return NameLookup(c.fetcher, c.settings.Get("names_host"), name);
    });
}

}  // namespace infobot
