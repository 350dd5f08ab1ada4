#pragma once

// Cutting a line said in the room into the pieces a network carries: a network with a
// limit on the bytes of one message carries a long line as several, each ending on a whole
// UTF-8 character so that no piece shows a broken one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// Returns the byte length of at most max bytes of text that ends on a UTF-8 character
// boundary (never 0 for a non-empty text and max above 0).
std::size_t Utf8Cut(std::string_view text, std::size_t max);

// Returns text cut into pieces of at most max_bytes bytes (at least 1), in order, each
// ending on a character boundary; none for an empty text.
std::vector<std::string> SplitLine(std::string_view text, std::size_t max_bytes);

}  // namespace client
