/*
 * Handles UTF-8 text by character instead of by byte, and converts it to and from Windows-1252.
 * SequenceLength sets the step for counting, slicing and case mapping; a byte that starts no
 * complete sequence counts as one character, so broken input still moves forward. DecodeAt and
 * AppendUtf8 turn sequences into code points and back. Search positions count characters from 1,
 * with 0 for not found, while ByteOffset and Utf8PrefixLength return byte counts. DecodeText
 * brings outside bytes into UTF-8, checking them with IsValidUtf8 first.
 */
#include "common/text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace infobot {
namespace {

// Windows-1252 positions 0x80..0x9F; 0 marks the five unassigned ones (kept as C1).
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Length of the UTF-8 sequence that starts at text[i]; 1 for a stray byte.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    // C0 and C1 could only start overlong forms and F5 upward would pass U+10FFFF, so these leads
    // count as stray bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (length == 1 || i + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        // Only the continuation pattern is checked here; overlong three- and four-byte forms and
        // surrogates pass, and IsValidUtf8 sorts them out.
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

// Decodes the character at text[i]; a stray byte decodes to itself.
char32_t DecodeAt(std::string_view text, std::size_t i, std::size_t length) {
    const auto b = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]));
    };
    switch (length) {
        case 2:
            // The bytes C3 A9 give (3 << 6) | 0x29, which is 0xE9.
            return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        case 4:
            return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                   (b(3) & 0x3F);
        default:
            return b(0);
    }
}

// Covers ASCII, Latin-1, Latin Extended-A, basic Greek and Cyrillic; other code points come back
// unchanged. Each character maps to exactly one, so character positions in the mapped text also
// hold for the original.
char32_t LowerCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c < 0xC0) return c;
    // 0xD7 is the multiplication sign, which has no lower case.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;
    // Capitals are the odd code points in this stretch, unlike the ranges on either side of it,
    // hence the separate parity tests.
    if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
    if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
    if (c == 0x178) return 0xFF;
    if ((c == 0x179 || c == 0x17B || c == 0x17D)) return c + 1;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    // These Cyrillic capitals lie 80 below their small letters, not 32: 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

char32_t UpperCodePoint(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    if (c < 0xE0) return c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x101 && c <= 0x137 && c % 2 == 1) return c - 1;
    if (c >= 0x13A && c <= 0x148 && c % 2 == 0) return c - 1;
    if (c >= 0x14B && c <= 0x177 && c % 2 == 1) return c - 1;
    if ((c == 0x17A || c == 0x17C || c == 0x17E)) return c - 1;
    // 0x3C2, the final sigma, stays as it is, since 32 below it lies the unassigned 0x3A2.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

// Maps ASCII bytes directly and decodes only longer sequences.
template <typename Map>
std::string MapCase(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(map(lead)));
            ++i;
            continue;
        }
        const std::size_t length = SequenceLength(text, i);
        if (length == 1) {
            out.push_back(text[i]);  // a stray byte stays as it is
        } else {
            AppendUtf8(out, map(DecodeAt(text, i, length)));
        }
        i += length;
    }
    return out;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Character position (from 1) of byte offset, which must start a character.
std::size_t PositionOfByte(std::string_view text, std::size_t byte) {
    return CharCount(text.substr(0, byte)) + 1;
}

}  // namespace

std::size_t CharCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += SequenceLength(text, i)) ++count;
    return count;
}

std::size_t ByteOffset(std::string_view text, std::size_t index) {
    std::size_t i = 0;
    // An index past the last character stops at text.size(), so the slicing functions can pass
    // oversized counts.
    for (; i < text.size() && index > 0; --index) i += SequenceLength(text, i);
    return i;
}

// Returns the longest prefix within max_bytes that does not cut the last character. For "aé", the
// bytes 61 C3 A9, a limit of 2 finds the lead C3 at 1, sees that it needs 2 bytes, and returns 1.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t max_bytes) {
    const std::size_t end = std::min(max_bytes, text.size());
    // A UTF-8 character is at most 4 bytes: its lead lies at most 3 bytes before the end.
    std::size_t lead = end;
    for (std::size_t back = 0; back < 3 && lead > 0; ++back) {
        --lead;
        if ((static_cast<unsigned char>(text[lead]) & 0xC0) != 0x80) break;
    }
    // This happens only when end is 0, where there is no byte to look at.
    if (lead == end) return end;
    const auto first = static_cast<unsigned char>(text[lead]);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return lead + length > end ? lead : end;
}

std::string Left(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, ByteOffset(text, count)));
}

std::string Right(std::string_view text, std::size_t count) {
    const std::size_t total = CharCount(text);
    if (count >= total) return std::string(text);
    return std::string(text.substr(ByteOffset(text, total - count)));
}

std::string Mid(std::string_view text, std::size_t start, std::size_t count) {
    if (start == 0) start = 1;
    const std::size_t begin = ByteOffset(text, start - 1);
    if (begin >= text.size()) return {};
    const std::string_view rest = text.substr(begin);
    // kAll skips the walk through the rest of the text.
    if (count == kAll) return std::string(rest);
    return std::string(rest.substr(0, ByteOffset(rest, count)));
}

std::size_t InStr(std::string_view text, std::string_view find, std::size_t start) {
    if (start == 0) start = 1;
    const std::size_t begin = ByteOffset(text, start - 1);
    // An empty find matches at any start up to one past the last character: in "abc" a start of 4
    // returns 4, and 5 returns 0.
    if (begin >= text.size() && !(find.empty() && start <= CharCount(text) + 1)) return 0;
    if (find.empty()) return start;
    // The byte search is enough for valid UTF-8, because a lead byte never looks like a
    // continuation byte, so a match begins on a character.
    const std::size_t at = text.find(find, begin);
    return at == std::string_view::npos ? 0 : PositionOfByte(text, at);
}

std::size_t InStrNoCase(std::string_view text, std::string_view find, std::size_t start) {
    return InStr(LCase(text), LCase(find), start);
}

std::string LCase(std::string_view text) { return MapCase(text, LowerCodePoint); }
std::string UCase(std::string_view text) { return MapCase(text, UpperCodePoint); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) {
        // The sizes must be compared first, as std::equal reads as many characters from b as a
        // has.
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
    }
    return LCase(a) == LCase(b);
}

bool ContainsNoCase(std::string_view text, std::string_view find) {
    return LCase(text).find(LCase(find)) != std::string::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text, so a prefix longer than the text compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

std::string TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string ReplaceText(std::string_view text, std::string_view find,
                        std::string_view replacement) {
    std::string work(text);
    if (find.empty()) return work;
    if (replacement.find(find) != std::string_view::npos) {
        // The rescanning rule would never end; replace each original occurrence once.
        std::string out;
        std::size_t from = 0;
        for (std::size_t at = work.find(find); at != std::string::npos;
             at = work.find(find, from)) {
            out.append(work, from, at - from).append(replacement);
            // The search resumes in the original text behind the match, so inserted replacements
            // are not searched: "aba" with "a" to "aa" gives "aabaa".
            from = at + find.size();
        }
        return out.append(work, from);
    }
    // Committed output never holds an occurrence, so the leftmost one is the first to be
    // completed at its end; its replacement is then read as input again. Linear, unlike
    // rebuilding the string for every occurrence.
    std::string out;
    out.reserve(work.size());
    std::string pending;  // text still to read before the rest of the input, reversed
    // Replacing two blanks by one in "a   b" shows the rescan: the first pair becomes a pending
    // blank, which is read again, pairs with the third blank and shrinks once more, giving "a b".
    // A single pass would leave two blanks.
    for (std::size_t i = 0; i < work.size() || !pending.empty();) {
        if (pending.empty()) {
            out.push_back(work[i++]);
        } else {
            out.push_back(pending.back());
            pending.pop_back();
        }
        // out grows by one byte per round, so a new occurrence can only end at its tail.
        if (out.size() >= find.size() &&
            std::string_view(out).substr(out.size() - find.size()) == find) {
            out.resize(out.size() - find.size());
            // pending is read from its back, so the replacement goes in reversed; it lands ahead
            // of anything still waiting there.
            pending.append(replacement.rbegin(), replacement.rend());
        }
    }
    return out;
}

std::string StripSpaces(std::string_view text) {
    // ReplaceText with an empty replacement: every blank goes, nothing else changes.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

// Names that differ only in blanks or in letter case share one key.
std::string ScreenNameKey(std::string_view screen_name) { return LCase(StripSpaces(screen_name)); }

int CountFields(std::string_view text, std::string_view delimiter, Compare compare) {
    // The delimiter must be exactly one character, though it may take several bytes. The result
    // counts delimiters, so "a,b,c" with a comma gives 2, and text without one gives 0.
    if (text.empty() || CharCount(delimiter) != 1) return 0;
    std::string haystack(text);
    std::string needle(delimiter);
    if (compare == Compare::kIgnoreCase) {
        haystack = UCase(haystack);
        needle = UCase(needle);
    }
    int count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Runs of ASCII go eight bytes at a time.
        while (i + 8 <= bytes.size()) {
            // Copying into a word avoids an unaligned read; the mask tests the top bit of all
            // eight bytes at once, so byte order does not matter.
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & 0x8080808080808080ULL) != 0) break;
            i += 8;
        }
        if (i >= bytes.size()) break;
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
        if (length > 1) {
            const char32_t cp = DecodeAt(bytes, i, length);
            // Rejects what SequenceLength lets through: overlong forms, values above U+10FFFF and
            // surrogates. E0 80 80, for example, has the right shape but decodes to 0.
            if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                (cp >= 0xD800 && cp <= 0xDFFF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The choice covers the whole input: a single invalid sequence makes every byte be read as
// Windows-1252, including those that formed valid UTF-8.
std::string DecodeText(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return DecodeWindows1252(bytes);
}

std::string DecodeWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F && kWindows1252High[b - 0x80] != 0) {
            AppendUtf8(out, kWindows1252High[b - 0x80]);
        } else {
            // Outside the table a byte's value is its code point, so 0xE9 becomes U+00E9.
            AppendUtf8(out, b);
        }
    }
    return out;
}

std::string EncodeWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        const char32_t cp = DecodeAt(text, i, length);
        i += length;
        // Code points equal to their byte go straight out, among them the five unassigned
        // positions, so these survive a round trip through DecodeWindows1252.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) ||
            (cp >= 0x80 && cp <= 0x9F && kWindows1252High[cp - 0x80] == 0)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        // Zero entries cannot match here, since cp 0 was handled above. The index found gives the
        // byte: U+20AC at index 0 becomes 0x80, and a character not in the table becomes a
        // question mark.
        const auto* const high = std::find(kWindows1252High.begin(), kWindows1252High.end(), cp);
        out.push_back(high == kWindows1252High.end()
                          ? '?'
                          : static_cast<char>(0x80 + (high - kWindows1252High.begin())));
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    const auto put = [&](char32_t v) { out.push_back(static_cast<char>(v)); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC takes this branch and yields E2 82 AC: the top four bits go into the lead, then
        // six bits into each following byte.
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

std::string DecimalText(long long n) { return std::to_string(n); }

}  // namespace infobot
