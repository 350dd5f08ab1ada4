/*
 * Tests the logic behind Form1 without opening a window: the layout for a given font, the placing
 * of two windows on one screen, and the actions on the member table and lists. The layout tests
 * feed in made-up font metrics and screen sizes and compare plain rectangles. The action tests
 * pass callbacks in place of dialogs, and some of these change the data in the middle of an edit,
 * as chat can while a box is open. What the action finds afterwards is then checked against the
 * changed data.
 */
#include "form1/form1_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace infobot::form1 {
namespace {

// A font whose every character is per_char pixels wide.
Metrics FixedFont(int dpi, int per_char, int line_height) {
    Metrics m;
    m.dpi = dpi;
    // The width counts bytes, which equals characters for ASCII captions: at 7 pixels each, "0000"
    // is 28 wide.
    m.text_width = [per_char](std::string_view text) {
        return per_char * static_cast<int>(text.size());
    };
    m.line_height = line_height;
    m.check_box = line_height + 4;
    m.frame_top = line_height + 3;
    return m;
}

bool Overlap(const Rect& a, const Rect& b) {
    // Right and bottom edges are exclusive, so rectangles that merely touch do not overlap. The
    // layout relies on this, as each counter's value begins exactly where its caption ends.
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

TEST(Form1Layout, KeepsTheTwipsWhereTheFontFitsAndGrowsWhereItDoesNot) {
    struct Case {
        const char* name;
        Metrics metrics;
        bool fits_twips;
    };
    // A twip is 1/1440 inch, so 1440 twips are 96 pixels at 96 dpi and 120 at 120 dpi. The two
    // narrow fonts must leave that scaled layout untouched, while the two wide ones must make the
    // window wider.
    const Case cases[] = {
        {"small font at 96 dpi", FixedFont(96, 4, 11), true},
        {"small font at 120 dpi", FixedFont(120, 5, 14), true},
        {"readable font at 96 dpi", FixedFont(96, 7, 15), false},
        {"readable font at 120 dpi", FixedFont(120, 9, 19), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout layout = LayOut(c.metrics);
        const auto px = [&c](int twips) { return ToPixels(twips, c.metrics.dpi); };
        if (c.fits_twips) {
            EXPECT_EQ(layout.width, px(kWidthTwips));
            EXPECT_EQ(layout.height, px(kHeightTwips));
            EXPECT_EQ(layout.frame, (Rect{px(1440), px(2760), px(3975), px(2175)}));
            EXPECT_EQ(layout.lists[1].left, px(7680));
        } else {
            EXPECT_GT(layout.width, px(kWidthTwips));
        }
        // The table spans the window, its margins as in twips.
        EXPECT_EQ(layout.width - layout.member_table.right(), px(kWidthTwips) - px(9735));

        // Every caption whole in its control, nothing on top of anything else.
        std::vector<Rect> placed = {layout.member_table, layout.frame};
        for (std::size_t i = 0; i < kCounters.size(); ++i) {
            const Rect& caption = layout.counter_captions[i];
            // Strictly greater, because the value starts right at the caption's edge: the visible
            // gap has to come from spare width inside the caption.
            EXPECT_GT(caption.width, c.metrics.text_width(kCounters[i].caption))
                << kCounters[i].caption << ": a gap before the value";
            EXPECT_EQ(layout.counter_values[i].left, caption.right());
            EXPECT_GE(layout.counter_values[i].width, c.metrics.text_width("0000"));
            placed.push_back(caption);
            placed.push_back(layout.counter_values[i]);
        }
        for (std::size_t i = 0; i < kListBoxes.size(); ++i) {
            placed.push_back(layout.lists[i]);
            placed.push_back(layout.list_captions[i]);
            EXPECT_EQ(layout.list_captions[i].bottom(), layout.lists[i].top);
        }
        // Starting b at a + 1 compares each pair once and keeps a rectangle from being tested
        // against itself.
        for (std::size_t a = 0; a < placed.size(); ++a) {
            EXPECT_LE(placed[a].right(), layout.width) << a;
            EXPECT_LE(placed[a].bottom(), layout.height) << a;
            for (std::size_t b = a + 1; b < placed.size(); ++b) {
                EXPECT_FALSE(Overlap(placed[a], placed[b])) << a << " and " << b;
            }
        }
        // The check boxes are measured from the frame's corner, not the window's. They are
        // therefore held against the frame's size and each other, and stay out of placed.
        std::vector<Rect> boxes;
        for (const auto& column : kSwitchColumns) {
            for (const int n : column) {
                // The columns hold switch numbers, and the same number indexes both the rectangles
                // and the captions. A box's place on screen therefore says nothing about its
                // number.
                const Rect& box = layout.checks[static_cast<std::size_t>(n)];
                const std::string_view caption = kSwitches[static_cast<std::size_t>(n)].caption;
                EXPECT_GE(box.width, c.metrics.check_box + c.metrics.text_width(caption))
                    << caption;
                EXPECT_GE(box.height, c.metrics.line_height) << caption;
                EXPECT_LE(box.right(), layout.frame.width) << caption;
                EXPECT_LE(box.bottom(), layout.frame.height) << caption;
                EXPECT_GE(box.top, c.metrics.frame_top) << caption;
                for (const Rect& other : boxes) EXPECT_FALSE(Overlap(box, other)) << caption;
                boxes.push_back(box);
            }
        }
        // Three columns, each read top to bottom.
        for (const auto& column : kSwitchColumns) {
            // Starts at the second row, since each row is compared with the one above. Rows must
            // touch, with no gap between them.
            for (std::size_t r = 1; r < column.size(); ++r) {
                const Rect& above = layout.checks[static_cast<std::size_t>(column[r - 1])];
                const Rect& below = layout.checks[static_cast<std::size_t>(column[r])];
                EXPECT_EQ(above.left, below.left);
                EXPECT_EQ(above.bottom(), below.top);
            }
        }
    }
}

TEST(Form1Layout, PlacesTheWindowsSoFormOneLeavesTheClientsInputBoxesFree) {
    // A client that may lose half its height (most cases), and one as the Windows test client
    // is: its keyword box at the top right, its input box at a fixed place, and only a little
    // to spare at the bottom; and one as the Qt room window, its boxes at the bottom.
    const ClientShape half{700, 505, 252, {}};
    // After width, height and least height come the typing boxes, each with a flag telling whether
    // it moves with the bottom edge. In the 1280x720 case this client is cut to 360 at the top
    // left and Form1 starts at (450, 240): the keyword box ends at y 80, above it, and the input
    // box ends at x 389, left of it.
    const ClientShape windows{
        640, 420, 360, {{{304, 56, 300, 24}, false}, {{9, 290, 380, 24}, false}}};
    const ClientShape qt{660, 520, 240, {{{10, 440, 640, 30}, true}, {{10, 480, 560, 30}, true}}};
    struct Case {
        const char* name;
        Rect screen;
        Rect form;  // its size in
        ClientShape client;
        Rect form_at, client_at;
    };
    // clang-format off
    const Case cases[] = {
        {"side by side", {0, 0, 1280, 800}, {0, 0, 651, 365}, {560, 410, 205, {}},
         {0, 0, 651, 365}, {659, 0, 560, 410}},
        {"too narrow: client below, shortened", {0, 0, 1280, 800}, {0, 0, 814, 450}, half,
         {466, 0, 814, 450}, {0, 458, 700, 342}},
        {"a panel above", {0, 30, 1280, 770}, {0, 0, 814, 450}, half,
         {466, 30, 814, 450}, {0, 488, 700, 312}},
        {"below Form1 at full height when it fits", {0, 0, 1280, 1024}, {0, 0, 814, 450}, half,
         {466, 0, 814, 450}, {0, 519, 700, 505}},
        // The fault: 120 dpi on 1280x800, the client only moved, 65 px under Form1.
        {"shortened below its half to its least height", {0, 0, 1280, 800}, {0, 0, 830, 480},
         qt, {450, 0, 830, 480}, {0, 488, 660, 312}},
        {"never shortened: moved only", {0, 0, 1280, 1024}, {0, 0, 830, 480},
         {640, 420, 0, {}}, {450, 0, 830, 480}, {0, 604, 640, 420}},
        {"too low to shorten: least covered", {0, 0, 1024, 600}, {0, 0, 814, 450}, half,
         {210, 0, 814, 450}, {0, 348, 700, 252}},
        {"too low: the boxes at the bottom stay free", {0, 0, 1280, 600}, {0, 0, 830, 480},
         qt, {450, 0, 830, 480}, {0, 360, 660, 240}},
        {"too low: Form1 below, off the keyword box", {0, 0, 1280, 720}, {0, 0, 830, 480},
         windows, {450, 240, 830, 480}, {0, 0, 640, 360}},
        {"no place frees every box: the least of them covered", {0, 0, 800, 600},
         {0, 0, 700, 400}, {800, 420, 360, {{{0, 30, 800, 24}, false}, {{0, 330, 200, 24}, false}}},
         {100, 200, 700, 400}, {0, 0, 800, 360}},
        {"larger than the screen: title bars stay on it", {0, 0, 640, 480}, {0, 0, 700, 500},
         {700, 500, 0, {}}, {0, 0, 700, 500}, {0, 0, 700, 500}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 8 is the gap between the windows. Side by side, the client starts at 651 + 8 = 659
        // and ends at 1219, inside 1280. With a form 814 wide, 814 + 8 + 700 exceeds 1280, so the
        // client goes below at 450 + 8 = 458 and keeps 800 - 458 = 342 of its height.
        const Placement place = PlaceWindows(c.screen, c.form.width, c.form.height, c.client, 8);
        // Form1 is only moved: in each case the expected rectangle has the size that went in. Just
        // the client may lose height.
        EXPECT_EQ(place.form, c.form_at);
        EXPECT_EQ(place.client, c.client_at);
        // Whatever the screen, the client is never cut below its least height.
        EXPECT_GE(place.client.height,
                  c.client.min_height > 0 ? c.client.min_height : c.client.height);
    }
}

TEST(Form1Layout, TypingBoxesAtTheBottomFollowAShortenedClient) {
    const ClientShape client{
        600, 500, 300, {{{10, 20, 100, 24}, false}, {{10, 460, 500, 24}, true}}};
    // The client is placed at (100, 200) and loses 100 of its 500 pixels of height. The first box
    // only shifts, 20 + 200 = 220, while the bottom one also rises by the lost height: 460 + 200 -
    // 100 = 560.
    const std::vector<Rect> boxes = TypingBoxesAt(client, {100, 200, 600, 400});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], (Rect{110, 220, 100, 24}));
    EXPECT_EQ(boxes[1], (Rect{110, 560, 500, 24}));
}

MemberRow Row(std::string handle, std::string sns) {
    MemberRow row;
    row[kHandle] = std::move(handle);
    row[kSNs] = std::move(sns);
    // A known starting value, so a test can tell whether the editor wrote an outdated URL back
    // over a newer one.
    row[kURL] = "old";
    return row;
}

TEST(Form1Actions, RecordEditorAsksInOrderAndWritesOnlyWhatChanged) {
    BotState state;
    state.lst.Assign({Row("a", "A,"), Row("Bob", "Bob,")});
    std::vector<std::string> asked;
    const bool edited = EditRecord(
        state.lst, 1,
        [&](const Question& q, const std::string& value) -> std::optional<std::string> {
            asked.push_back(std::string(q.prompt) + "|" + std::string(q.title) + "|" + value);
            // The question has just been recorded, so a size of 1 means the first prompt. The
            // edited row moves from index 1 to 0 here, and the remaining answers must still reach
            // it.
            if (asked.size() == 1) {
                state.lst.Erase(0);                 // chat meanwhile: the row moves up...
                state.lst.SetCell(0, kURL, "new");  // ...and a cell the editor keeps changes
            }
            if (q.title == "Handle") return std::string("Robert");
            // No value and an empty value differ: the first keeps the cell, the second clears it.
            // Returning the shown value counts as no change, so that cell is not written.
            if (q.title == "Locked") return std::nullopt;  // cancelled: kept
            if (q.title == "Seen:") return std::string();  // cleared
            return value;
        });
    EXPECT_TRUE(edited);
    ASSERT_EQ(asked.size(), kColumnCount);
    EXPECT_EQ(asked[0], "Handle: |Handle|Bob");
    EXPECT_EQ(asked[4], "Seen: |Seen:|");
    // The prompt still shows "old" although the list already holds "new": the questions work from
    // the row as it was when editing began. Writing back only changed answers is what keeps "new"
    // in the result.
    EXPECT_EQ(asked[8], "URL: |URL|old");
    EXPECT_EQ(asked[13], "MSG5: |MSG5|");
    ASSERT_EQ(state.lst.size(), 1u);
    MemberRow expected = Row("Robert", "Bob,");
    expected[kURL] = "new";
    EXPECT_EQ(state.lst[0], expected);

    // The row gone while the boxes were open: nothing is written.
    EXPECT_FALSE(EditRecord(state.lst, 0, [&](const Question&, const std::string&) {
        // The callback runs again for later questions, so the check for an empty list lets only
        // the first call erase the row.
        if (!state.lst.empty()) state.lst.Erase(0);
        return std::optional<std::string>("x");
    }));
    EXPECT_TRUE(state.lst.empty());
}

TEST(Form1Actions, RecordEditorCutsAMessageLongerThanASlotHolds) {
    BotState state;
    MemberRow row = Row("Bob", "Bob,");
    // 517 characters, over the limit of 512. As its answer comes back unchanged, the cell is not
    // written and so not cut.
    row[kMSG2] = std::string(kMaxSlotCharacters + 5, 'k');  // loaded so: left as it is
    state.lst.Assign({row});
    std::vector<std::string> logged;
    ASSERT_TRUE(EditRecord(
        state.lst, 0,
        [](const Question& q, const std::string& value) -> std::optional<std::string> {
            // One character over the limit, 513, is cut to 512 and logged. MSG3 below has exactly
            // 512 and passes whole, without a warning.
            if (q.title == "MSG1") return std::string(kMaxSlotCharacters + 1, 'x');
            if (q.title == "MSG3") return std::string(kMaxSlotCharacters, 'y');
            return value;
        },
        [&](std::string_view line) { logged.emplace_back(line); }));
    EXPECT_EQ(state.lst[0][kMSG1], std::string(kMaxSlotCharacters, 'x'));
    EXPECT_EQ(state.lst[0][kMSG2], std::string(kMaxSlotCharacters + 5, 'k'));
    EXPECT_EQ(state.lst[0][kMSG3], std::string(kMaxSlotCharacters, 'y'));
    // Comparing the whole log also proves that neither MSG2 nor MSG3 caused a line.
    EXPECT_EQ(logged, std::vector<std::string>{
                          "warning: record editor: MSG1 cut to the 512 characters a message "
                          "slot holds"});
}

TEST(Form1Actions, RemovingAnEntryFindsItWhereverChatMovedIt) {
    BotState state;
    state.List2.Assign({"a", "b", "c"});
    // The index is where the entry was when picked, and the text says which entry is meant. Here
    // both still agree.
    EXPECT_TRUE(RemoveEntry(state.List2, 2, "c"));
    EXPECT_EQ(state.List2.entries(), (std::vector<std::string>{"a", "b"}));
    state.List2.Add("0");  // "b" moves from 1 to 2
    // Index 1 now holds "a". Removing by position alone would take the wrong entry, so the text
    // decides.
    EXPECT_TRUE(RemoveEntry(state.List2, 1, "b"));
    EXPECT_EQ(state.List2.entries(), (std::vector<std::string>{"0", "a"}));
    // With no such text in the list, the call reports false and removes nothing, not even the
    // entry at the given index.
    EXPECT_FALSE(RemoveEntry(state.List2, 0, "gone"));
    EXPECT_EQ(state.List2.size(), 2u);
}

TEST(Form1Actions, ClosingHidesBeforeTheShutDown) {
    std::vector<std::string> order;
    // The shut-down step answers false and Close gives false as well. The window is hidden first,
    // so the user does not watch it stand still while the bot finishes.
    EXPECT_FALSE(Close([&] { order.push_back("hide"); },
                       [&] {
                           order.push_back("shut down");
                           return false;
                       }));
    EXPECT_EQ(order, (std::vector<std::string>{"hide", "shut down"}));
}

}  // namespace
}  // namespace infobot::form1
