// Reads arbitrary bytes as the answer of every JSON service the lookups ask: the weather's
// geocoder and forecast, both dictionaries, the thesaurus and Wiktionary's names, and as
// the HTML of a definition. Any crash, hang or sanitizer finding is a fault; so is a reply that
// carries a raw "<" from the answer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/fetch_budget.h"
#include "web/json_sources.h"

namespace {

using namespace infobot;

// The first byte picks the status, so that not-found and error answers are read too.
class FuzzedService final : public PageFetcher {
public:
    FuzzedService(int status, std::string_view body) : status_(status), body_(body) {}
    std::string GetPage(const std::string& /*url*/) override { return std::string(body_); }
    FetchResult Fetch(const std::string& /*url*/, const FetchOptions& /*options*/) override {
        FetchResult result;
        result.body = std::string(body_);
        result.status = status_;
        return result;
    }

private:
    int status_;
    std::string_view body_;
};

void MustBeSafe(const std::string& reply) {
    // Only the reply's own link tag may stand in it.
    std::string_view rest = reply;
    if (rest.starts_with("<a href=")) rest.remove_prefix(rest.find('>') + 1);
    const std::size_t close = rest.find("</a> - ");
    if (close != std::string_view::npos) rest.remove_prefix(close + 7);
    if (rest.find('<') != std::string_view::npos) std::abort();
}

// The name reply's own "<b>" tags aside, nothing from the answer may open a tag.
void NameMustBeSafe(std::string reply) {
    for (const std::string_view tag : {"<b>", "</b>"}) {
        for (std::size_t at = reply.find(tag); at != std::string::npos; at = reply.find(tag)) {
            reply.erase(at, tag.size());
        }
    }
    if (reply.find('<') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int status = data[0] % 4 == 0 ? 404 : data[0] % 4 == 1 ? 500 : 200;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    FuzzedService service(status, body);
    BudgetedFetcher fetcher(service, std::chrono::seconds(20), nullptr, "fuzz");
    const LiveSite site{"http://service.test", "fuzz"};

    LiveWeather weather;
    if (LiveWeatherLookup(fetcher, site, site, "10001", weather) == Outcome::kFound) {
        MustBeSafe(LiveWeatherReply(weather));
    }
    std::string answer;
    if (DictionaryApiDefinition(fetcher, site, "word", answer) == Outcome::kFound) {
        MustBeSafe(answer);
    }
    answer.clear();
    for (const bool antonyms : {false, true}) {
        if (DatamuseThesaurus(fetcher, site, "word", antonyms, answer) == Outcome::kFound) {
            MustBeSafe(answer);
        }
    }
    answer.clear();
    if (WiktionaryDefinition(fetcher, site, "word", answer) == Outcome::kFound) MustBeSafe(answer);
    answer.clear();
    if (WiktionaryName(fetcher, site, "emily", answer) == Outcome::kFound) NameMustBeSafe(answer);
    (void)PlainText(body);
    (void)FirstSentence(body);
    return 0;
}
