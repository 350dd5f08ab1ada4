// Parses arbitrary bytes as IRC lines; a parsed line that formats again is one line: no CR,
// LF or NUL before its closing CR LF, and it parses back to the same command and params.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/irc_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto message =
        client::ParseIrcLine(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!message) return 0;
    const auto formatted = client::FormatIrcLine(message->command, message->params);
    if (!formatted) return 0;
    const std::string_view body = std::string_view(*formatted).substr(0, formatted->size() - 2);
    if (!formatted->ends_with("\r\n") ||
        body.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        std::abort();
    }
    const auto again = client::ParseIrcLine(*formatted);
    if (!again || again->command != message->command || again->params != message->params) {
        std::abort();
    }
    return 0;
}
