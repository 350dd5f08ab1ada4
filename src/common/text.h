#pragma once

// Text routines of the bot. Strings are UTF-8; every length and position here
// counts Unicode code points ("characters"), positions from 1 as the bot's rules do.
// A byte that is not part of a valid UTF-8 sequence counts as one character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace infobot {

inline constexpr std::size_t kAll = static_cast<std::size_t>(-1);

// Returns the number of characters in text.
std::size_t CharCount(std::string_view text);

// Returns the byte offset of character index (from 0); text.size() when past the end.
std::size_t ByteOffset(std::string_view text, std::size_t index);

// Returns the length of the longest start of text, at most max_bytes long, that does not
// end inside a UTF-8 character: a character whose lead byte says it runs past that end
// (max_bytes or the end of text) is left out whole.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t max_bytes);

// Returns the first count characters of text.
std::string Left(std::string_view text, std::size_t count);

// Returns the last count characters of text.
std::string Right(std::string_view text, std::size_t count);

// Returns count characters of text from character position start (from 1); empty when
// start lies past the end.
std::string Mid(std::string_view text, std::size_t start, std::size_t count = kAll);

// Returns the position (from 1) of the first occurrence of find in text at or after
// character position start, comparing case-sensitively; 0 when there is none.
// An empty find is found at start (when start is within text + 1).
std::size_t InStr(std::string_view text, std::string_view find, std::size_t start = 1);

// As InStr, comparing without regard to case.
std::size_t InStrNoCase(std::string_view text, std::string_view find, std::size_t start = 1);

// Returns text with letters lower-cased (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic).
std::string LCase(std::string_view text);

// Returns text with letters upper-cased (the same ranges as LCase).
std::string UCase(std::string_view text);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view text, std::string_view find);
bool StartsWith(std::string_view text, std::string_view prefix);

// Returns text without leading and trailing blanks (only the blank character).
std::string TrimBlanks(std::string_view text);

// Returns text with every occurrence of find replaced by replacement, working from the
// left and looking again at the rebuilt text after each replacement.
std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement);

// Returns text with every blank removed; other white space stays.
std::string StripSpaces(std::string_view text);

// Returns the key under which a screen name is compared and stored: blanks removed,
// lower-cased.
std::string ScreenNameKey(std::string_view screen_name);

// How CountFields compares the delimiter with the text.
enum class Compare : std::uint8_t { kIgnoreCase, kExactCase };

// Returns how often the one-character delimiter occurs in text (pieces - 1); 0 for an
// empty text or a delimiter that is not exactly one character.
int CountFields(std::string_view text, std::string_view delimiter, Compare compare);

// Returns whether bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Returns bytes as UTF-8: unchanged when they are valid UTF-8, else read as Windows-1252.
std::string DecodeText(std::string_view bytes);

// Returns Windows-1252 bytes as UTF-8; the five unassigned bytes become the C1 controls of
// the same number, as Windows reads them.
std::string DecodeWindows1252(std::string_view bytes);

// Returns text as Windows-1252 bytes, one per character; a character the code page lacks
// becomes '?', as Windows' own conversion writes it. A stray byte counts as the character
// of that number.
std::string EncodeWindows1252(std::string_view text);

// Appends code point cp to out as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Returns the decimal text of n.
std::string DecimalText(long long n);

}  // namespace infobot
