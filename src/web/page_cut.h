#pragma once

// Cuts shared by the lookups that read pages at marker texts. Positions count characters
// from 1; every search here ignores case.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace infobot {

// Returns the text from position start to its end; nothing when the text ends before
// start - 1 (an empty rest right after the last character is still a rest).
std::optional<std::string> RestFrom(std::string_view text, std::size_t start);

// Returns the position of find in text (0 when missing) plus skip: where the text after a
// marker begins, or skip itself when the marker is missing.
std::size_t After(std::string_view text, std::string_view find, std::size_t skip);

// Returns the text before the first mark; nothing when mark does not occur.
std::optional<std::string> Before(std::string_view text, std::string_view mark);

// Returns text with every occurrence of find replaced, found without regard to case.
std::string ReplaceNoCase(std::string_view text, std::string_view find,
                          std::string_view replacement);

}  // namespace infobot
