#pragma once

// Addresses built from chat input: the one encoding that keeps what a person typed inside
// the part of a fetched address it was put into.

#include <string>
#include <string_view>

namespace infobot {

// Returns text percent-encoded for use inside a URL's path or query: every byte except
// the unreserved ASCII letters, digits and "-._~" becomes %XX, so the text cannot change
// the host, the path or the request it is put into.
std::string PercentEncode(std::string_view text);

}  // namespace infobot
