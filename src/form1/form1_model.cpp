/*
 * Works out where the controls of Form1 and the chat client's window go, and writes a person's
 * edits back to the bot's data. LayOut turns the twips tables and a font's Metrics into pixels
 * from left to right, because the room one part needs pushes the next. PlaceWindows takes finished
 * window sizes and tries side by side, then stacked, then overlapping. The edit functions trust no
 * position across a wait: they remember what was shown and look it up again just before writing,
 * with the old position as a hint.
 */
#include "form1/form1_model.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace infobot::form1 {

// The tops are 360 twips apart, a quarter of an inch, which is 24 pixels at 96 dpi.
const std::array<Counter, 5> kCounters = {{
    {"SN's: ", "lblSNs", &BotState::lblSNs, 2880},
    {"AIM's:", "lblAIMs", &BotState::lblAIMs, 3240},
    {"Voiced:", "lblVoiced", &BotState::lblVoiced, 3600},
    {"Oped:", "lblOp", &BotState::lblOp, 3960},
    {"RoomEnter:", "lblEnter", &BotState::lblEnter, 4320},
}};

const std::array<ListBox, 2> kListBoxes = {{
    {"Quotes:", "List2", &BotState::List2, 5520},
    {"Banned:", "List1", &BotState::List1, 7680},
}};

// EditRecord uses one index for the question and the cell, so a moved entry would store its answer
// in the wrong column.
const std::array<Question, kColumnCount> kQuestions = {{
    {"Handle: ", "Handle"},
    {"SN: ", "SN"},
    {"AIM: ", "AIM"},
    {"Locked: ", "Locked"},
    {"Seen: ", "Seen:"},
    {"Enter: ", "Enter"},
    {"Voiced: ", "Voiced"},
    {"Op: ", "Op"},
    {"URL: ", "URL"},
    {"MSG1: ", "MSG1"},
    {"MSG2: ", "MSG2"},
    {"MSG3: ", "MSG3"},
    {"MSG4: ", "MSG4"},
    {"MSG5: ", "MSG5"},
}};

namespace {

// The least room for a counter's value; it gets all the room up to the frame.
constexpr std::string_view kWidestCount = "0000";

}  // namespace

Layout LayOut(const Metrics& metrics) {
    const auto px = [&metrics](int twips) { return ToPixels(twips, metrics.dpi); };
    const auto text = [&metrics](std::string_view caption) {
        // Without text_width every caption measures 0, and the widths then come from the twips and
        // the other metrics.
        return metrics.text_width ? metrics.text_width(caption) : 0;
    };
    // The small gaps of the twips layout, never less than a third of a line.
    const int gap = std::max(px(105), metrics.line_height / 3);
    const int margin = std::max(px(60), 3);
    Layout out;

    // The counters down the left: each value right of the widest caption, with a gap.
    int caption_width = px(kCounterValueLeftTwips - kCounterCaptionLeftTwips);
    for (const Counter& counter : kCounters) {
        caption_width = std::max(caption_width, text(counter.caption) + gap);
    }
    const int value_left = px(kCounterCaptionLeftTwips) + caption_width;
    const int value_width = std::max(px(kCounterValueWidthTwips), text(kWidestCount));
    const int counter_height = std::max(px(kCounterHeightTwips), metrics.line_height + 2);

    // The frame: three columns as wide as their longest caption, seven rows.
    std::array<int, 3> column_width{};
    for (std::size_t c = 0; c < kSwitchColumns.size(); ++c) {
        for (const int n : kSwitchColumns[c]) {
            const auto& caption = kSwitches[static_cast<std::size_t>(n)].caption;
            column_width[c] = std::max(column_width[c], metrics.check_box + text(caption) + 2);
        }
    }
    const int needed = 2 * margin + 2 * gap + column_width[0] + column_width[1] + column_width[2];
    // The frame moves right by as much as the values pass their place in twips.
    const int value_right = px(kCounterValueLeftTwips + kCounterValueWidthTwips);
    // At 96 dpi the values normally end at 94 and the frame starts at 96. If the widest caption
    // plus gap takes 87, the values start at 95 and end at 117, so the frame moves 23 to 119.
    out.frame.left = px(kFrameTwips.left) + std::max(0, value_left + value_width - value_right);
    const int value_gap = px(kFrameTwips.left) - value_right;
    for (std::size_t i = 0; i < kCounters.size(); ++i) {
        const int top = px(kCounters[i].top_twips);
        out.counter_captions[i] = {px(kCounterCaptionLeftTwips), top, caption_width,
                                   counter_height};
        // The value ends value_gap before the frame wherever the frame went: 119 - 2 - 95 leaves
        // 22 pixels in the example above.
        out.counter_values[i] = {value_left, top, out.frame.left - value_gap - value_left,
                                 counter_height};
    }
    out.frame.top = px(kFrameTwips.top);
    out.frame.width = std::max(px(kFrameTwips.width), needed);
    // Rows share the frame's height evenly unless the font needs more. At 96 dpi with the default
    // metrics both sides give 17; a line height of 20 gives 24, and the frame grows from 145 to 16
    // + 7 * 24 + 4 = 188.
    const int row_height = std::max(
        (px(kFrameTwips.height) - metrics.frame_top - margin) / static_cast<int>(kSwitchRows),
        metrics.line_height + 4);
    out.frame.height =
        std::max(px(kFrameTwips.height),
                 metrics.frame_top + static_cast<int>(kSwitchRows) * row_height + margin);
    // Never negative, since the frame is at least needed wide; the division may leave a pixel or
    // two unused at the right.
    const int spare = (out.frame.width - needed) / 3;
    int left = margin;
    for (std::size_t c = 0; c < kSwitchColumns.size(); ++c) {
        int top = metrics.frame_top;
        const int width = column_width[c] + spare;
        for (const int n : kSwitchColumns[c]) {
            // Positions count from the frame's own corner. The columns hold the numbers 1 to 21,
            // so checks[0] stays an empty rectangle.
            out.checks[static_cast<std::size_t>(n)] = {left, top, width, row_height};
            top += row_height;
        }
        left += width + gap;
    }

    // What lies right of the frame moves by as much as the frame grew past its place.
    const int shift = std::max(0, out.frame.right() - px(kFrameTwips.left + kFrameTwips.width));
    // The table lies above the frame and starts left of it, so it widens by shift instead of
    // moving, as the window does.
    out.member_table = {px(kMemberTableTwips.left), px(kMemberTableTwips.top),
                        px(kMemberTableTwips.width) + shift, px(kMemberTableTwips.height)};
    // The lists' captions sit between the table and the lists (the twips overlap the table
    // by a hair); a taller caption pushes its list's top down.
    const int caption_top =
        std::max(out.member_table.bottom(), px(kListTopTwips) - px(kListCaptionHeightTwips));
    const int caption_height = std::max(px(kListTopTwips) - caption_top, metrics.line_height + 2);
    const int list_top = caption_top + caption_height;
    // The bottom stays fixed, so a taller caption costs the list height. At 96 dpi a line height
    // of 20 moves the top from 192 to 199, and the list shrinks from 134 to 127.
    const int list_bottom = px(kListTopTwips + kListHeightTwips);
    for (std::size_t i = 0; i < kListBoxes.size(); ++i) {
        const int list_left = px(kListBoxes[i].left_twips) + shift;
        out.list_captions[i] = {list_left, caption_top, px(kListWidthTwips), caption_height};
        out.lists[i] = {list_left, list_top, px(kListWidthTwips), list_bottom - list_top};
    }
    out.width = px(kWidthTwips) + shift;
    const int bottom_margin = px(kHeightTwips - kFrameTwips.top - kFrameTwips.height);
    out.height = std::max(px(kHeightTwips), out.frame.bottom() + bottom_margin);
    return out;
}

namespace {

// The area two rectangles share, 0 when they do not meet.
long long Shared(const Rect& a, const Rect& b) {
    // Rectangles that lie apart give a negative span, and two negative spans would multiply to a
    // positive area, so both are tested.
    const long long width = std::min(a.right(), b.right()) - std::max(a.left, b.left);
    const long long height = std::min(a.bottom(), b.bottom()) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// A window larger than the screen starts at its top left corner: the title bar shows.
Rect OnScreen(const Rect& screen, Rect window) {
    // The max is applied last so that the left edge wins: a window 900 wide on a screen from 0 to
    // 800 gets min(left, -100), then 0.
    window.left = std::max(screen.left, std::min(window.left, screen.right() - window.width));
    window.top = std::max(screen.top, std::min(window.top, screen.bottom() - window.height));
    return window;
}

}  // namespace

std::vector<Rect> TypingBoxesAt(const ClientShape& client, const Rect& where) {
    std::vector<Rect> out;
    for (const TypingBox& typing : client.typing_boxes) {
        Rect box = typing.box;
        box.left += where.left;
        // A box tied to the bottom rises by the height the client lost: with a full height of 600
        // placed at 450, a box at 500 lands 350 below the window's top.
        box.top += where.top - (typing.from_bottom ? client.height - where.height : 0);
        out.push_back(box);
    }
    return out;
}

Placement PlaceWindows(const Rect& screen, int form_width, int form_height,
                       const ClientShape& client, int gap) {
    const int least =
        client.min_height > 0 ? std::min(client.min_height, client.height) : client.height;
    const Rect form_left = OnScreen(screen, {screen.left, screen.top, form_width, form_height});
    // Only the width decides here; a client taller than the screen still goes beside Form1,
    // starting at the screen's top.
    if (form_width + gap + client.width <= screen.width) {
        return {form_left, OnScreen(screen, {form_left.right() + gap, screen.top, client.width,
                                             client.height})};
    }
    const Rect top_right =
        OnScreen(screen, {screen.right() - form_width, screen.top, form_width, form_height});
    // Below Form1, shortened as far as it may be.
    const int below = top_right.bottom() + gap;
    const int room = screen.bottom() - below;
    // With a screen 1024 high, a form of 380 and a gap of 8, room is 636: a client of full height
    // 700 and least height 500 is placed at 636.
    if (room >= least) {
        const int height = std::min(room, client.height);
        return {top_right,
                OnScreen(screen, {screen.left, screen.bottom() - height, client.width, height})};
    }
    // They overlap: Form1 in a right corner, the client in the opposite left one.
    const Rect bottom_right = OnScreen(
        screen,
        {screen.right() - form_width, screen.bottom() - form_height, form_width, form_height});
    struct Candidate {
        Placement place;
        long long covered_boxes = 0;
        long long covered = 0;
    };
    std::optional<Candidate> best;
    for (const Rect& form : {top_right, bottom_right}) {
        for (const int height : {least, client.height}) {
            // The client takes the bottom when this form is at the top, else the top. A form as
            // tall as the screen has the same top in both corners, so the client then stays at the
            // bottom.
            const int top = form.top == top_right.top ? screen.bottom() - height : screen.top;
            const Rect at = OnScreen(screen, {screen.left, top, client.width, height});
            Candidate candidate{{form, at}, 0, Shared(form, at)};
            for (const Rect& box : TypingBoxesAt(client, at))
                candidate.covered_boxes += Shared(form, box);
            // Pairs compare by their first member, so any difference in covered typing boxes
            // outweighs the total overlap.
            const auto rank = [](const Candidate& c) {
                return std::pair(c.covered_boxes, c.covered);
            };
            // The strict comparison keeps the earlier candidate on a tie: top right before bottom
            // right, and the least height before the full one.
            if (!best || rank(candidate) < rank(*best)) best = candidate;
        }
    }
    return best->place;
}

std::optional<std::size_t> FindRowAgain(const MemberTable& table, std::size_t hint,
                                        const std::string& handle, const std::string& sns) {
    const auto same = [&](const MemberRow& row) {
        return row[kHandle] == handle && row[kSNs] == sns;
    };
    // Trying the hint first matters when several rows have the same handle and SN list: the row
    // shown is chosen, not the first twin. The size test also covers an empty or shortened table.
    if (hint < table.size() && same(table[hint])) return hint;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (same(table[i])) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> FindEntryAgain(const SortedList& list, std::size_t hint,
                                          const std::string& text) {
    // Among equal entries the hint picks the one that was clicked, as long as it has not moved.
    if (hint < list.size() && list[hint] == text) return hint;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text) return i;
    }
    return std::nullopt;
}

bool RemoveEntry(SortedList& list, std::size_t position, const std::string& text) {
    const auto at = FindEntryAgain(list, position, text);
    if (!at) return false;
    list.RemoveAt(*at);
    return true;
}

bool EditRecord(MemberList& lst, std::size_t row, const Ask& ask,
                const std::function<void(std::string_view)>& log) {
    if (row >= lst.size()) return false;
    // A copy, not a reference: the table may change while ask waits, and WriteEdit needs the cells
    // as they were shown.
    const MemberRow before = lst[row];
    MemberRow answers = before;
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        // Answers are only collected here, so nothing is stored until the last question is done. A
        // cancelled one leaves its cell equal to before, which WriteEdit skips.
        if (auto answer = ask(kQuestions[c], before.cells[c]))
            answers.cells[c] = std::move(*answer);
    }
    std::vector<Column> cut;
    // When the row is gone this returns before the log loop, so no cut is reported for text that
    // was never stored.
    if (!WriteEdit(lst, row, before, answers, &cut)) return false;
    for (const Column column : cut) {
        if (!log) break;
        log("warning: record editor: " + std::string(kColumnCaptions[column]) + " cut to the " +
            std::to_string(kMaxSlotCharacters) + " characters a message slot holds");
    }
    return true;
}

bool WriteEdit(MemberList& lst, std::size_t row, const MemberRow& shown, MemberRow answers,
               std::vector<Column>* cut) {
    // Every writer of a slot keeps to its cap; a long one loaded so stays as it is.
    for (int n = 1; n <= kMessageSlots; ++n) {
        const Column column = MessageSlot(n);
        if (answers[column] == shown[column]) continue;
        std::string message(answers[column]);
        if (!CutToSlot(message)) continue;
        answers[column] = message;
        if (cut != nullptr) cut->push_back(column);
    }
    // The search uses the handle and SN list as shown, because answers may hold new ones that no
    // row has yet. By now cut may already name columns, even if the row turns out to be gone.
    const auto at = FindRowAgain(lst.rows(), row, shown[kHandle], shown[kSNs]);
    if (!at) return false;
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        // Compared after the cutting: if the cut text equals what the slot showed, the cell is not
        // written.
        if (answers.cells[c] != shown.cells[c]) {
            lst.SetCell(*at, static_cast<Column>(c), answers.cells[c]);
        }
    }
    return true;
}

// For 3 this gives "Switch 3 (switches = 3, /tick 3)".
std::string SwitchTip(int n) {
    const std::string number = std::to_string(n);
    return "Switch " + number + " (switches = " + number + ", /tick " + number + ")";
}

bool Close(const std::function<void()>& hide, const std::function<bool()>& shut_down) {
    if (hide) hide();
    // Without a shut_down there is nothing that can fail, so closing counts as done.
    return shut_down ? shut_down() : true;
}

}  // namespace infobot::form1
