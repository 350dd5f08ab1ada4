/*
 * Tests a replacement that ignores case when searching but leaves the rest of the text as it was.
 */
#include "web/page_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace infobot {
namespace {

// The malformed bytes \xE0\x80\x80 must neither be repaired nor shift the place where "Tag" is
// found behind them.
TEST(PageCut, ReplacesEveryOccurrenceInAnyCaseKeepingTheRest) {
    struct Case {
        const char* name;
        std::string text;
        std::string find;
        std::string expected;
    } const cases[] = {
        {"any case", "aXbxCX", "x", "a-b-C-"},
        {"letters beyond ASCII", "\xC3\x84<HR>\xC3\xA4<hr>", "<hr>", "\xC3\x84-\xC3\xA4-"},
        {"an overlong sequence from chat", "\xE0\x80\x80 Tag TAG", "tag", "\xE0\x80\x80 - -"},
        {"nothing to replace", "abc", "x", "abc"},
        {"empty find", "abc", "", "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceNoCase(c.text, c.find, "-"), c.expected) << c.name;
}

}  // namespace
}  // namespace infobot
