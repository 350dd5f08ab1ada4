// Reading lines out of bytes as they arrive: lines across chunks, several in one, and a
// line past the cap dropped up to its end, reported once.

#include "client/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Feeds the chunks in order; returns each line read, "<overlong>" where one was dropped.
std::vector<std::string> Read(client::LineReader& reader, const std::vector<std::string>& chunks) {
    std::vector<std::string> out;
    for (const std::string& bytes : chunks) {
        std::string_view chunk = bytes;
        for (;;) {
            const auto result = reader.Next(chunk);
            if (result == client::LineReader::Result::kNeedMore) break;
            out.push_back(result == client::LineReader::Result::kLine ? reader.line()
                                                                      : "<overlong>");
        }
    }
    return out;
}

using Lines = std::vector<std::string>;

TEST(LineReader, CutsBytesIntoLines) {
    struct Case {
        const char* name;
        Lines chunks;
        Lines lines;
    };
    const std::string ten(10, 'x');
    const Case cases[] = {
        {"one line", {"PING :a\r\n"}, {"PING :a\r"}},
        {"several in one chunk", {"a\nb\n\nc"}, {"a", "b", ""}},
        {"a line across chunks", {"JO", "IN #", "c\n"}, {"JOIN #c"}},
        {"exactly the cap", {ten + "\n"}, {ten}},
        {"past the cap in one chunk", {ten + "y\nnext\n"}, {"<overlong>", "next"}},
        {"past the cap across chunks, reported once",
         {"xxxxxx", "xxxxxx", "xxxxxx", "xx\nafter\n"},
         {"<overlong>", "after"}},
        {"the cap passed just before the end", {ten, "y", "\nok\n"}, {"<overlong>", "ok"}},
        {"nothing finished", {"no end yet"}, {}},
    };
    for (const Case& c : cases) {
        client::LineReader reader(10);
        EXPECT_EQ(Read(reader, c.chunks), c.lines) << c.name;
    }
}

// Feeds bytes cut into chunks of the given sizes, the last size repeated to the end.
std::vector<std::string> ReadInChunks(client::LineReader& reader, const std::string& bytes,
                                      const std::vector<std::size_t>& sizes) {
    std::vector<std::string> chunks;
    for (std::size_t at = 0, i = 0; at < bytes.size(); ++i) {
        const std::size_t size = std::max<std::size_t>(sizes[std::min(i, sizes.size() - 1)], 1);
        chunks.push_back(bytes.substr(at, size));
        at += size;
    }
    return Read(reader, chunks);
}

// The drop of an overlong line ends at its line ending wherever the chunks are cut: a CR at
// the end of one chunk and the LF at the start of the next, the ending inside the chunk
// that finishes the drop, a 10 MB line in odd sizes.
TEST(LineReader, ResynchronisesAfterAnOverlongLineWhateverTheChunks) {
    constexpr std::size_t kCap = 8703;
    const std::string big(10'000'000, 'x');
    const std::string bytes = "before\r\n" + big + "\r\nafter\r\nlast\r\n";
    const std::size_t crlf = 8 + big.size();  // where the overlong line's CR is
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {"one chunk", {bytes.size()}},
        {"socket reads", {4096}},
        {"CR ends a chunk, LF starts the next", {crlf + 1, 4096}},
        {"the LF alone", {crlf + 1, 1, 4096}},
        {"the ending inside the chunk that ends the drop", {crlf - 3, 20}},
        {"ending and next line in one chunk", {crlf, bytes.size()}},
        {"the cap passed by the chunk with the ending", {8 + kCap - 2, big.size(), 7}},
        {"odd sizes", {1, 7, 4093, 65537, 8191, 12345}},
        {"byte by byte at the end", {crlf - 2, 1}},
        {"cap plus one", {kCap + 1}},
        {"just under the cap", {kCap - 1}},
    };
    for (const Case& c : cases) {
        client::LineReader reader(kCap);
        EXPECT_EQ(ReadInChunks(reader, bytes, c.sizes),
                  (Lines{"before\r", "<overlong>", "after\r", "last\r"}))
            << c.name;
    }
    // Overlong lines one after another, each reported once.
    client::LineReader reader(10);
    EXPECT_EQ(ReadInChunks(
                  reader, std::string(25, 'a') + "\r\n" + std::string(11, 'b') + "\r\nok\r\n", {3}),
              (Lines{"<overlong>", "<overlong>", "ok\r"}));
}

TEST(LineReader, ClearDropsAnUnfinishedLine) {
    client::LineReader reader(10);
    EXPECT_EQ(Read(reader, {"half of a"}), Lines{});
    reader.Clear();
    EXPECT_EQ(Read(reader, {"new\n"}), Lines{"new"});
    // A connection lost while skipping an overlong line starts clean.
    EXPECT_EQ(Read(reader, {"xxxxxxxxxxxxxxx"}), Lines{"<overlong>"});
    reader.Clear();
    EXPECT_EQ(Read(reader, {"fresh\n"}), Lines{"fresh"});
}

}  // namespace
