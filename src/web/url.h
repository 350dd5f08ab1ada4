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

// Returns whether ip, a numeric IPv4 or IPv6 address as a resolver gives it ("10.0.0.1",
// "fe80::1", "::ffff:127.0.0.1"), reaches this machine or its own network rather than the
// internet: loopback, private, link-local, unspecified and unique-local addresses, IPv4
// ones also inside IPv6. Text that is no address counts as private: nothing to trust.
bool IsPrivateAddress(std::string_view ip);

}  // namespace infobot
