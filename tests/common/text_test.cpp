#include "common/text.h"

#include <gtest/gtest.h>

namespace infobot {
namespace {

TEST(Text, StripSpacesRemovesOnlyBlanks) {
    EXPECT_EQ(StripSpaces(" Bob  Smith "), "BobSmith");
    EXPECT_EQ(StripSpaces("a\tb"), "a\tb");
    EXPECT_EQ(StripSpaces(""), "");
}

TEST(Text, CountFieldsCountsOneCharacterDelimiters) {
    struct Case {
        const char* text;
        const char* delimiter;
        Compare compare;
        int expected;
    } const cases[] = {
        {"", ",", Compare::kIgnoreCase, 0},
        {"a,", ",", Compare::kIgnoreCase, 1},
        {"BobSmith,bob2,", ",", Compare::kIgnoreCase, 2},
        {"a,,b", ",", Compare::kIgnoreCase, 2},
        {"a,b", ",,", Compare::kIgnoreCase, 0},
        {"a,b", "", Compare::kIgnoreCase, 0},
        {"aAa", "a", Compare::kIgnoreCase, 3},
        {"aAa", "a", Compare::kExactCase, 2},
        {"é,é", ",", Compare::kIgnoreCase, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountFields(c.text, c.delimiter, c.compare), c.expected)
            << c.text << " / " << c.delimiter;
    }
}

TEST(Text, ReplaceTextRescansFromTheLeft) {
    EXPECT_EQ(ReplaceText("aabb", "ab", ""), "");  // a new occurrence forms and goes too
    EXPECT_EQ(ReplaceText("a-b-c", "-", "+"), "a+b+c");
    EXPECT_EQ(ReplaceText("Aa", "a", ""), "A");  // case-sensitive
    // A replacement holding the text to find would never end; each occurrence goes once.
    EXPECT_EQ(ReplaceText("xx", "x", "xx"), "xxxx");
    // Occurrences formed with the text before a replacement, and overlapping ones.
    EXPECT_EQ(ReplaceText("aaabbb", "ab", ""), "");
    EXPECT_EQ(ReplaceText("ababa", "aba", "c"), "cba");
    EXPECT_EQ(ReplaceText("xaab", "ab", "b"), "xb");
    EXPECT_EQ(StripSpaces(std::string(200000, ' ') + "x"), "x");
}

TEST(Text, PositionsAndLengthsCountCharacters) {
    const std::string text = "héllo wörld";
    EXPECT_EQ(CharCount(text), 11u);
    EXPECT_EQ(Left(text, 2), "hé");
    EXPECT_EQ(Mid(text, 7), "wörld");
    EXPECT_EQ(Mid(text, 2, 3), "éll");
    EXPECT_EQ(Mid(text, 12), "");
    EXPECT_EQ(Right(text, 3), "rld");
    EXPECT_EQ(InStr(text, "w"), 7u);
    EXPECT_EQ(InStr(text, "o", 6), 0u);
    EXPECT_EQ(InStr(text, "l", 4), 4u);
    EXPECT_EQ(InStrNoCase("Has Entered The Room.", "entered"), 5u);
}

TEST(Text, Utf8PrefixLengthNeverEndsInsideACharacter) {
    struct Case {
        const char* text;
        std::size_t max_bytes;
        std::size_t expected;
    } const cases[] = {
        {"abc", 10, 3},
        {"abc", 2, 2},
        {"", 4, 0},
        {"a\xC3\xB6", 2, 1},
        {"a\xC3\xB6", 3, 3},
        {"\xE2\x82\xAC!", 2, 0},
        {"\xF0\x9F\x98\x80", 4, 4},
        {"x\xF0\x9F\x98\x80", 4, 1},
        {"ab\xC3", 10, 2},            // cut off at the text's own end
        {"a\x80\x80\x80\x80", 3, 3},  // stray continuation bytes stay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8PrefixLength(c.text, c.max_bytes), c.expected)
            << c.text << " / " << c.max_bytes;
    }
}

TEST(Text, Windows1252HasOneBytePerCharacter) {
    struct Case {
        const char* text;
        const char* bytes;
        const char* read_back;
    } const cases[] = {
        {"abc", "abc", "abc"},
        {"Müller é ÿ", "M\xFCller \xE9 \xFF", "Müller é ÿ"},
        {"€ „ Œ ž Ÿ", "\x80 \x84 \x8C \x9E \x9F", "€ „ Œ ž Ÿ"},
        {"\u0081\u009D", "\x81\x9D", "\u0081\u009D"},  // unassigned bytes: the C1 controls
        {"a中b😀", "a?b?", "a?b?"},                     // not in the code page
        {"\u0080", "?", "?"},                          // 0x80 is the euro sign
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeWindows1252(c.text), c.bytes) << c.text;
        EXPECT_EQ(DecodeWindows1252(EncodeWindows1252(c.text)), c.read_back) << c.text;
    }
    // Valid UTF-8 bytes are still read as the code page.
    EXPECT_EQ(DecodeWindows1252("\xC3\xB6"), "Ã¶");
}

TEST(Text, CaseCoversAsciiAndLatin1) {
    EXPECT_EQ(LCase("BoB ÄÖÜ ÉÑ ×"), "bob äöü éñ ×");
    EXPECT_EQ(UCase("straße äö"), "STRAßE ÄÖ");
    EXPECT_TRUE(EqualsNoCase("JÖRG", "jörg"));
    EXPECT_TRUE(ContainsNoCase("BigBob,", "bob,"));
}

TEST(Text, CaseBeyondLatin1CoversLatinExtendedGreekAndCyrillic) {
    struct Case {
        const char* upper;
        const char* lower;
    } const pairs[] = {
        {"ĀĂĄĆČĎĐĒĘĚĞĠĢĦĪĮĴĶ", "āăąćčďđēęěğġģħīįĵķ"},  // Latin Extended-A, even/odd pairs
        {"ĹĻĽĿŁŃŅŇ", "ĺļľŀłńņň"},                      // the odd/even run
        {"ŊŌŐŒŔŘŚŞŠŢŤŦŨŪŮŰŲŴŶ", "ŋōőœŕřśşšţťŧũūůűųŵŷ"},
        {"ŹŻŽŸ", "źżžÿ"},      // and Ÿ, whose small form is Latin-1
        {"ΑΒΓΔΣΩ", "αβγδσω"},  // Greek
        {"АБВЯ", "абвя"},      // Cyrillic
        {"ЁЂЏ", "ёђџ"},        // Cyrillic with their own offset
    };
    for (const Case& c : pairs) {
        EXPECT_EQ(LCase(c.upper), c.lower) << c.upper;
        EXPECT_EQ(UCase(c.lower), c.upper) << c.lower;
        EXPECT_TRUE(EqualsNoCase(c.upper, c.lower)) << c.upper;
    }
    // Letters without a pair here stay as they are: final sigma, ŉ (no capital form), and
    // what lies beyond these blocks (CJK, emoji, Latin Extended-B).
    EXPECT_EQ(UCase("ς"), "ς");
    EXPECT_EQ(LCase("ŉ"), "ŉ");
    EXPECT_EQ(UCase("ŉ"), "ŉ");
    EXPECT_EQ(LCase("漢字 😀 Ǆ"), "漢字 😀 Ǆ");
    EXPECT_TRUE(ContainsNoCase("Привет, ΣΩΚΡΆΤΗΣ", "привет"));
    EXPECT_FALSE(EqualsNoCase("Łódź", "Lodz"));
}

TEST(Text, TrimRemovesOnlyBlanks) {
    EXPECT_EQ(TrimBlanks("  .lock  "), ".lock");
    EXPECT_EQ(TrimBlanks("\t.lock "), "\t.lock");
    EXPECT_EQ(TrimBlanks("   "), "");
}

TEST(Text, DecodeTextReadsWindows1252WhenNotUtf8) {
    EXPECT_EQ(DecodeText("caf\xc3\xa9"), "café");
    EXPECT_EQ(DecodeText("caf\xe9"), "café");
    EXPECT_EQ(DecodeText("\x80 \x93q\x94"), "€ “q”");
    EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));      // overlong
    EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));  // surrogate
    // Long ASCII runs are skipped a word at a time: what follows them is still checked.
    EXPECT_TRUE(IsValidUtf8("an ASCII run of some length, then caf\xc3\xa9 and more ASCII"));
    EXPECT_FALSE(IsValidUtf8("an ASCII run of some length, then caf\xe9"));
    EXPECT_FALSE(IsValidUtf8("exactly 8\xc3"));
    EXPECT_EQ(DecodeText("sixteen bytes!! \xe9"), "sixteen bytes!! é");
}

TEST(Text, StrayBytesNeverBreakTheHelpers) {
    const std::string bad =
        "a\xff\xfe"
        "b\xc3";
    EXPECT_EQ(CharCount(bad), 5u);
    EXPECT_EQ(Mid(bad, 4), "b\xc3");
    EXPECT_EQ(LCase("A\xff"), "a\xff");
}

}  // namespace
}  // namespace infobot
