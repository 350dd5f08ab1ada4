#include "aol/typed_lines.h"

#include <gtest/gtest.h>

namespace infobot {
namespace {

TEST(TypedLines, EachTypedLineIsTakenOnceOldestFirst) {
    TypedLines typed;
    typed.Add(".exit");
    typed.Add("hello");
    typed.Add(".exit");
    EXPECT_TRUE(typed.Holds(".exit"));
    EXPECT_FALSE(typed.Holds(".EXIT"));  // the same text only
    EXPECT_FALSE(typed.Take(".x bob"));
    EXPECT_TRUE(typed.Take(".exit"));
    EXPECT_TRUE(typed.Take(".exit"));
    EXPECT_FALSE(typed.Take(".exit"));  // a third one was typed by somebody else
    EXPECT_FALSE(typed.Holds(".exit"));
    EXPECT_TRUE(typed.Take("hello"));
    EXPECT_EQ(typed.size(), 0u);
}

TEST(TypedLines, BlanksAtTheEndsDoNotCount) {
    TypedLines typed;
    typed.Add("   ");
    typed.Add("");
    EXPECT_EQ(typed.size(), 0u);  // nothing to act on comes back from these
    typed.Add(" .exit  ");
    EXPECT_TRUE(typed.Holds(".exit"));
    EXPECT_TRUE(typed.Holds("  .exit"));
    EXPECT_FALSE(typed.Holds(".e xit"));
    EXPECT_TRUE(typed.Take(".exit "));
    EXPECT_EQ(typed.size(), 0u);
}

// A line that never comes back is given up once enough later lines have come back before
// it, so it does not wait for an operator's line of the same text for ever.
TEST(TypedLines, ALostLineIsGivenUpAfterLaterLinesPassIt) {
    TypedLines typed;
    typed.Add("lost");
    for (int i = 0; i < TypedLines::kMaxPassed; ++i) typed.Add("reply " + std::to_string(i));
    typed.Add("younger");
    for (int i = 0; i < TypedLines::kMaxPassed; ++i) {
        EXPECT_TRUE(typed.Holds("lost")) << i;
        EXPECT_TRUE(typed.Take("reply " + std::to_string(i)));
    }
    EXPECT_FALSE(typed.Holds("lost"));
    // Lines typed after the ones that came back are not passed over.
    EXPECT_TRUE(typed.Holds("younger"));
    EXPECT_EQ(typed.size(), 1u);
}

TEST(TypedLines, TheOldestIsGivenUpPastTheBound) {
    TypedLines typed;
    for (std::size_t i = 0; i <= TypedLines::kMaxWaiting; ++i) typed.Add(std::to_string(i));
    EXPECT_EQ(typed.size(), TypedLines::kMaxWaiting);
    EXPECT_FALSE(typed.Holds("0"));
    EXPECT_TRUE(typed.Holds("1"));
    EXPECT_TRUE(typed.Take(std::to_string(TypedLines::kMaxWaiting)));
}

}  // namespace
}  // namespace infobot
