// Cutting an over-long line into protocol-sized pieces on whole UTF-8 characters.

#include "client/line_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

TEST(LineSplit, CutsOnCharacterBoundaries) {
    const std::string e = "\xc3\xa9";             // é, 2 bytes
    const std::string euro = "\xe2\x82\xac";      // €, 3 bytes
    const std::string face = "\xf0\x9f\x98\x80";  // 😀, 4 bytes
    struct Case {
        const char* name;
        std::string text;
        std::size_t max;
        Pieces pieces;
    };
    // The limit counts bytes. With 3, "ab" plus é is 4 bytes, so the cut moves back before é; the
    // next piece takes é and c, exactly 3. Where moving back would leave nothing, as for a 4-byte
    // character with limit 2, the cut goes through the character, so the split still makes
    // progress.
    const Case cases[] = {
        {"empty", "", 5, {}},
        {"fits", "hello", 5, {"hello"}},
        {"ASCII", "abcdefg", 3, {"abc", "def", "g"}},
        {"two-byte character not split", "ab" + e + "cd", 3, {"ab", e + "c", "d"}},
        {"three bytes", euro + euro, 4, {euro, euro}},
        {"four bytes", "a" + face + "b", 4, {"a", face, "b"}},
        {"a character longer than the limit", face, 2, {"\xf0\x9f", "\x98\x80"}},
        {"stray continuation bytes", "\x80\x80\x80", 2, {"\x80\x80", "\x80"}},
        {"a zero limit counts as one", "ab", 0, {"a", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(client::SplitLine(c.text, c.max), c.pieces) << c.name;
}

TEST(LineSplit, PiecesRejoinToTheLine) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += i % 3 == 0 ? "\xe2\x82\xac" : i % 3 == 1 ? "x" : "\xc3\xa9";
    // Limits 1 and 2 are below the 3-byte character in the text, so they force cuts inside a
    // character; rejoining must give the 600 bytes back even then.
    for (std::size_t max = 1; max < 40; ++max) {
        std::string joined;
        for (const std::string& piece : client::SplitLine(text, max)) {
            EXPECT_LE(piece.size(), max);
            // An empty piece would not show in the joined text, so it needs its own check.
            EXPECT_FALSE(piece.empty());
            joined += piece;
        }
        EXPECT_EQ(joined, text) << max;
    }
}

}  // namespace
