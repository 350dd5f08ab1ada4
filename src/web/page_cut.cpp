#include "web/page_cut.h"

#include "common/text.h"

namespace infobot {

std::optional<std::string> RestFrom(std::string_view text, std::size_t start) {
    if (start > CharCount(text) + 1) return std::nullopt;
    return Mid(text, start);
}

std::size_t After(std::string_view text, std::string_view find, std::size_t skip) {
    return InStrNoCase(text, find) + skip;
}

std::optional<std::string> Before(std::string_view text, std::string_view mark) {
    const std::size_t at = InStrNoCase(text, mark);
    if (at == 0) return std::nullopt;
    return Left(text, at - 1);
}

std::string ReplaceNoCase(std::string_view text, std::string_view find,
                          std::string_view replacement) {
    if (find.empty()) return std::string(text);
    std::string out;
    const std::string lower = LCase(text);
    if (lower.size() == text.size()) {
        // Lower-casing kept every character's length, so offsets in the lower-cased copy
        // are offsets in text: one pass, however many occurrences a large page holds.
        const std::string lower_find = LCase(find);
        std::size_t from = 0;
        for (std::size_t at = lower.find(lower_find); at != std::string::npos;
             at = lower.find(lower_find, from)) {
            out.append(text.substr(from, at - from)).append(replacement);
            from = at + lower_find.size();
        }
        return out.append(text.substr(from));
    }
    std::string_view rest = text;
    // Search the lower-cased copy but copy from the original, so case elsewhere stays.
    const std::size_t find_chars = CharCount(find);
    for (std::size_t at = InStrNoCase(rest, find); at != 0; at = InStrNoCase(rest, find)) {
        const std::size_t begin = ByteOffset(rest, at - 1);
        const std::size_t end = begin + ByteOffset(rest.substr(begin), find_chars);
        out.append(rest.substr(0, begin));
        out.append(replacement);
        rest.remove_prefix(end);
    }
    out.append(rest);
    return out;
}

}  // namespace infobot
