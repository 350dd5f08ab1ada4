// Reading lines out of bytes as they arrive: lines across chunks, several in one, and a
// line past the cap dropped up to its end, reported once.

#include "client/line_reader.h"

#include <gtest/gtest.h>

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
