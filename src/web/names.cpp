/*
 * Finds the meaning of a first name by building a search address, fetching the page and cutting
 * three values out of its HTML. NameLookup gives the address from NameAddress to the fetcher and
 * the body to CutNameMeaning. An empty page yields nothing, because the first cut would then start
 * beyond its end.
 */
#include "web/names.h"

#include "common/text.h"
#include "web/page_cut.h"
#include "web/url.h"

namespace infobot {
namespace {

constexpr std::string_view kBoy = "<font face=verdana color=blue size=3>";
constexpr std::string_view kGirl = "<font face=verdana color=#FF00FF size=3>";
constexpr std::string_view kMeaning = "Meaning:</TD><TD><B><font face=verdana size=3 color=blue>";
constexpr std::string_view kOrigin = "Origin:</TD><TD><B><font face=verdana size=3 color=blue>";

}  // namespace

std::optional<std::string> CutNameMeaning(std::string_view page, std::string_view name) {
    // Each value is looked for in what is left after the one before: gender, meaning, origin.
    const std::size_t start = InStrNoCase(page, kBoy) != 0 ? After(page, kBoy, kBoy.size())
                                                           : After(page, kGirl, kGirl.size());
    // With the 37-character boy marker at position 101, start is 138, the first character of the
    // gender.
    const auto after_gender = RestFrom(page, start);
    if (!after_gender) return std::nullopt;
    const auto gender = Before(*after_gender, "</font>");
    if (!gender) return std::nullopt;

    const auto after_meaning =
        RestFrom(*after_gender, After(*after_gender, kMeaning, kMeaning.size()));
    if (!after_meaning) return std::nullopt;
    const auto meaning = Before(*after_meaning, "</TD></TR>");
    if (!meaning) return std::nullopt;

    const auto after_origin =
        RestFrom(*after_meaning, After(*after_meaning, kOrigin, kOrigin.size()));
    if (!after_origin) return std::nullopt;
    const auto origin = Before(*after_origin, "</TD></TR>");
    if (!origin) return std::nullopt;

    const std::string result = std::string(name) + " - [<b>Gender: </b>" + *gender +
                               "] [<b>Meaning: </b>" + *meaning + "] [<b>Origin: </b>" + *origin +
                               "]";
    // A missing marker does not stop the cuts: they start the marker's length into the remaining
    // text and may take in markup. A leftover "<font" tag is the sign of that.
    if (ContainsNoCase(result, "<font")) return "Name not found.";
    return result;
}

std::string NameAddress(std::string_view host, std::string_view name) {
    // Only the name is encoded; host goes in as it stands.
    return "http://" + std::string(host) +
           "/V5/index.php?content=gosearch.php3&searchby=byname&searchterm=" + PercentEncode(name);
}

std::optional<std::string> NameLookup(PageFetcher& fetcher, std::string_view host,
                                      std::string_view name) {
    return CutNameMeaning(fetcher.GetPage(NameAddress(host, name)), name);
}

}  // namespace infobot
