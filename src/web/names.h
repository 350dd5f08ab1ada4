#pragma once

// The meaning of a first name. The baby-name site's search page
// ("/V5/index.php?content=gosearch.php3&searchby=byname&searchterm=...") shows, in this order,
// the gender in "<font face=verdana color=blue size=3>" (boys) or
// "<font face=verdana color=#FF00FF size=3>" (girls) up to "</font>", then the rows
// "Meaning:" and "Origin:", each value in "<font face=verdana size=3 color=blue>" up to
// "</TD></TR>".

#include <optional>
#include <string>
#include <string_view>

#include "web/page_fetcher.h"

namespace infobot {

// Returns "name - [<b>Gender: </b>...] [<b>Meaning: </b>...] [<b>Origin: </b>...]", or
// "Name not found."; nothing when the page ends before a value or a value has no end.
std::optional<std::string> CutNameMeaning(std::string_view page, std::string_view name);

std::string NameAddress(std::string_view host, std::string_view name);

// The name-meaning lookup. Nothing when there is no answer to send.
std::optional<std::string> NameLookup(PageFetcher& fetcher, std::string_view host,
                                      std::string_view name);

}  // namespace infobot
