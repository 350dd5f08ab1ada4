#pragma once

// Definitions and the thesaurus.
//
// The first dictionary's query page ("/query.php?SearchType=3&Keyword=...") shows the word
// as a site-relative link "<a href='...'>" right after a spacer cell
// ("<img src='spacer.gif' ...><td>"), and its entry after the cell
// "<td v_align='top'><font color='BLACK' face='Tahoma'>"; a page for an unknown word shows
// its "<title>" where those cuts land.
// The second dictionary's lookup page ("/lwu.exe//lwu/d?lang=Non&w=...") has the first sense
// after "1.</FONT></B></TD><TD CLASS=\"TEXT\"> [", a 5-character part-of-speech tag, and the
// definition up to ". <A HREF=".
// The thesaurus page ("/search?q=...") has a table row "<b>Synonyms:</b>" (and one
// "<b>Antonyms:</b>") whose next cell lists the words, up to "</td></tr>".

#include <optional>
#include <string>
#include <string_view>

#include "web/page_fetcher.h"

namespace infobot {

enum class Thesaurus { kSynonyms, kAntonyms };

// Returns the first dictionary's answer for word: its link, the word, "</a> - " and the
// entry's first sentence; nothing when the page ends before a cut starts.
// host makes the entry's link absolute.
std::optional<std::string> CutDefinition(std::string_view page, std::string_view word,
                                         std::string_view host);

// Returns the second dictionary's answer: "word - definition", or "Definition not found".
std::string CutDefinition2(std::string_view page, std::string_view word);

// Returns "[Synonyms for word] - ..." (or antonyms), or "Synonyms not found"
// ("Antonyms not found"); nothing when the page ends before the list or the list has no end.
std::optional<std::string> CutThesaurus(std::string_view page, std::string_view word,
                                        Thesaurus kind);

std::string DefinitionAddress(std::string_view host, std::string_view word);
std::string Definition2Address(std::string_view host, std::string_view word);
std::string ThesaurusAddress(std::string_view host, std::string_view word);

// The definition lookup: the first dictionary, and the second one when the first one's
// answer holds "<title>". Nothing when there is no answer to send.
std::optional<std::string> DefinitionLookup(PageFetcher& fetcher, std::string_view host,
                                            std::string_view host2, std::string_view word);

// The thesaurus lookup. Nothing when there is no answer to send.
std::optional<std::string> ThesaurusLookup(PageFetcher& fetcher, std::string_view host,
                                           std::string_view word, Thesaurus kind);

}  // namespace infobot
