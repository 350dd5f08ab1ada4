#include "client/line_split.h"

#include <algorithm>

#include "common/text.h"

namespace client {

std::size_t Utf8Cut(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text.size();
    const std::size_t cut = infobot::Utf8PrefixLength(text, max);
    // A character longer than max (or bytes that are no UTF-8) is cut where it must be.
    return cut == 0 ? max : cut;
}

std::vector<std::string> SplitLine(std::string_view text, std::size_t max_bytes) {
    max_bytes = std::max<std::size_t>(max_bytes, 1);
    std::vector<std::string> pieces;
    while (!text.empty()) {
        const std::size_t n = Utf8Cut(text, max_bytes);
        pieces.emplace_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return pieces;
}

}  // namespace client
