/*
 * Builds the query addresses of two dictionaries and a thesaurus, and cuts the answers out of
 * their pages by fixed pieces of markup. Each lookup makes an address, has the caller's
 * PageFetcher get the page, and hands the text to the matching cut function. Nothing is kept
 * between calls, so the cut functions can be run on any page text without a fetch.
 */
#include "web/dictionary.h"

#include "common/text.h"
#include "web/page_cut.h"
#include "web/url.h"

namespace infobot {
namespace {

// These markers are literal page text. The cuts pass each marker's own size along with it, so a
// marker can change length without any other edit.
constexpr std::string_view kEntryMarker =
    "</a></b></font></td><td v_align='top'><font color='BLACK' face='Tahoma'>";
constexpr std::string_view kLinkMarker =
    "<img src='spacer.gif' width='1' height='1'></td></tr><tr valign='top'><td>";
constexpr std::string_view kRowBreak = "<HR></td></tr><tr valign='top'><td>";
constexpr std::string_view kSenseMarker = "1.</FONT></B></TD><TD CLASS=\"TEXT\"> [";
// The part-of-speech tag between the sense marker and the definition.
constexpr std::size_t kSenseTag = 5;
constexpr std::string_view kSynonymsMarker =
    "<tr><td align=right valign=top><b>Synonyms:</b>&nbsp;&nbsp;</td><td>";
constexpr std::string_view kAntonymsMarker =
    "<tr><td align=right valign=top><b>Antonyms:</b>&nbsp;&nbsp;</td><td>";
constexpr std::string_view kHighlight = "<b style=\"background: #ffffaa\">";

}  // namespace

std::optional<std::string> CutDefinition(std::string_view page, std::string_view word,
                                         std::string_view host) {
    const auto entry = RestFrom(page, After(page, kEntryMarker, kEntryMarker.size()));
    const auto link_text = RestFrom(page, After(page, kLinkMarker, kLinkMarker.size()));
    if (!entry || !link_text) return std::nullopt;

    // The link is kept up to the end of its opening tag, because the word is put straight after it
    // as the link's text.
    const std::size_t link_end = InStrNoCase(*link_text, ">");
    std::string link = Left(*link_text, link_end);
    link = ReplaceNoCase(link, "href='", "href=http://" + std::string(host) + "/");
    link = ReplaceNoCase(link, "'", "");

    std::string result =
        link + std::string(word) + "</a> - " + Left(*entry, InStrNoCase(*entry, "."));
    // A first sentence may run over a table row, so the row break is removed from the finished
    // text.
    return ReplaceNoCase(result, kRowBreak, "");
}

std::string CutDefinition2(std::string_view page, std::string_view word) {
    const auto rest = RestFrom(page, After(page, kSenseMarker, kSenseMarker.size() + kSenseTag));
    if (!rest) return "Definition not found";
    const auto definition = Before(*rest, ". <A HREF=");
    // Both failures give a sentence rather than nothing, so once the second dictionary is asked
    // there is always an answer to send.
    if (!definition) return "Definition not found";
    return std::string(word) + " - " + *definition;
}

std::optional<std::string> CutThesaurus(std::string_view page, std::string_view word,
                                        Thesaurus kind) {
    const bool synonyms = kind == Thesaurus::kSynonyms;
    const std::string_view marker = synonyms ? kSynonymsMarker : kAntonymsMarker;
    const auto rest = RestFrom(page, After(page, marker, marker.size()));
    if (!rest) return std::nullopt;
    const auto list = Before(*rest, "</td></tr>");
    if (!list) return std::nullopt;
    const std::string result = ReplaceNoCase(
        (synonyms ? "[Synonyms for " : "[Antonyms for ") + std::string(word) + "] - " + *list,
        kHighlight, "");
    // A title tag in the result means the cut landed in the page's head instead of on the word
    // list, so the text is replaced by a plain answer.
    if (ContainsNoCase(result, "<title>")) {
        return synonyms ? "Synonyms not found" : "Antonyms not found";
    }
    return result;
}

std::string DefinitionAddress(std::string_view host, std::string_view word) {
    // Only the word goes through PercentEncode; the fixed parts are already in encoded form, as in
    // "%21".
    return "http://" + std::string(host) +
           "/query.php?SearchType=3&Keyword=" + PercentEncode(word) +
           "&goquery=Find+it%21&Language=ENG";
}

std::string Definition2Address(std::string_view host, std::string_view word) {
    return "http://" + std::string(host) + "/lwu.exe//lwu/d?lang=Non&w=" + PercentEncode(word);
}

std::string ThesaurusAddress(std::string_view host, std::string_view word) {
    return "http://" + std::string(host) + "/search?q=" + PercentEncode(word);
}

std::optional<std::string> DefinitionLookup(PageFetcher& fetcher, std::string_view host,
                                            std::string_view host2, std::string_view word) {
    auto first = CutDefinition(fetcher.GetPage(DefinitionAddress(host, word)), word, host);
    // An empty optional is returned as it is, without asking the second dictionary; only an answer
    // holding the title tag leads on to it.
    if (!first || !ContainsNoCase(*first, "<title>")) return first;
    return CutDefinition2(fetcher.GetPage(Definition2Address(host2, word)), word);
}

std::optional<std::string> ThesaurusLookup(PageFetcher& fetcher, std::string_view host,
                                           std::string_view word, Thesaurus kind) {
    return CutThesaurus(fetcher.GetPage(ThesaurusAddress(host, word)), word, kind);
}

}  // namespace infobot
