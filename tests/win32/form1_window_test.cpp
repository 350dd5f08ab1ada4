/*
 * Drives a real Form1Window with mouse, keyboard and window messages and compares what its
 * controls show with the BotState behind it. The fixture gives each of its tests a fresh state and
 * a shown form. Input boxes and menus run their own message loops inside the call under test, so
 * an Answerer timer, dispatched by those loops, replies to them. The placement tests and the
 * screenshot do without the fixture and start a client process to measure or stand beside. Form
 * and helpers share the test's thread, which the thread window search and the static pointers in
 * Answerer and MessageLog rely on.
 */
#include "win32_form/form1_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client_process.h"
#include "desktop/client_layout.h"
#include "png_file.h"
#include "win32_form/client_placement.h"
// clang-format off
#include "win32_form/wide_text.h"
#include <commctrl.h>
// clang-format on

namespace infobot::win32 {
namespace {

// Packs a point as mouse messages carry it, x in the low 16 bits and y in the high: At(4, 7) is
// 0x00070004.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

POINT Center(const RECT& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

std::wstring TextOf(HWND window) {
    // Holds 511 characters and the terminator; longer text comes back cut, so compare only shorter
    // captions with it.
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::string Utf8TextOf(HWND window) { return Narrow(TextOf(window)); }

void Pump() {
    MSG message;
    // Returns as soon as the queue is empty and never waits for a message. The null window takes
    // in those of all this thread's windows, and of the timers without a window.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A left click as the mouse gives it: press and release over the control.
void Click(HWND control) {
    RECT area;
    GetClientRect(control, &area);
    // Client coordinates, near the left edge and half way down. The messages are sent, not posted,
    // so the control has handled both by the time Click returns.
    const POINT at{4, (area.bottom - area.top) / 2};
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, At(at.x, at.y));
    SendMessageW(control, WM_LBUTTONUP, 0, At(at.x, at.y));
}

// A double-click at a point of a control. Controls that watch for a drag after the first
// press find the release waiting in the queue.
void DoubleClickAt(HWND control, POINT at) {
    PostMessageW(control, WM_LBUTTONUP, 0, At(at.x, at.y));
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, At(at.x, at.y));
    Pump();
    PostMessageW(control, WM_LBUTTONUP, 0, At(at.x, at.y));
    // The system makes double-clicks out of real mouse input only; two sent presses would stay two
    // single clicks, so the second one is sent as a double-click outright.
    SendMessageW(control, WM_LBUTTONDBLCLK, MK_LBUTTON, At(at.x, at.y));
    Pump();
}

void DoubleClickEntry(HWND box, int index) {
    RECT item{};
    // The rectangle comes in the box's client coordinates, as the mouse messages need it. A bad
    // index ends only this helper, not the test that called it, whose later checks then fail.
    ASSERT_NE(SendMessageW(box, LB_GETITEMRECT, static_cast<WPARAM>(index),
                           reinterpret_cast<LPARAM>(&item)),
              LB_ERR);
    DoubleClickAt(box, Center(item));
}

void DoubleClickRow(HWND view, int row) {
    RECT item{};
    // This message reads its left field first, as the part of the row to measure; the rectangle
    // then overwrites it. The label is the text in the first column.
    item.left = LVIR_LABEL;
    ASSERT_TRUE(SendMessageW(view, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                             reinterpret_cast<LPARAM>(&item)));
    DoubleClickAt(view, Center(item));
}

std::vector<std::string> BoxEntries(HWND box) {
    std::vector<std::string> out;
    const auto count = static_cast<WPARAM>(SendMessageW(box, LB_GETCOUNT, 0, 0));
    for (WPARAM i = 0; i < count; ++i) {
        // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence the + 1. For "abc"
        // the buffer has 4 characters and the resize to the returned 3 drops the last.
        std::wstring text(static_cast<std::size_t>(SendMessageW(box, LB_GETTEXTLEN, i, 0)) + 1,
                          L'\0');
        text.resize(static_cast<std::size_t>(
            SendMessageW(box, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        out.push_back(Narrow(text));
    }
    return out;
}

std::string CellText(HWND view, int row, int column) {
    wchar_t text[512] = {};
    LVITEMW item{};
    // The row travels in the message's wparam, but the column has to be set here; left at 0 it
    // would read the handle each time.
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return Narrow(text);
}

MemberRow Row(std::string handle, std::string sns) {
    MemberRow row;
    row[kHandle] = std::move(handle);
    row[kSNs] = std::move(sns);
    row[kLocked] = "No";
    row[kSeen] = "12/14/2003 9:05:07 PM|Lobby 12";
    row[kEnter] = "On";
    row[kVoiced] = "No";
    row[kOP] = "No";
    row[kMSG1] = "Welcome New member!";
    return row;
}

// The windows of this thread of a class, visible ones only.
std::vector<HWND> ThreadWindows(const wchar_t* window_class) {
    struct Search {
        const wchar_t* window_class;
        std::vector<HWND> found;
    } search{window_class, {}};
    // The callback has to be a plain function, so the lambda captures nothing and the search
    // reaches it through the LPARAM. Only top-level windows are listed, which is where dialogs and
    // menus are found.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (lstrcmpiW(name, s->window_class) == 0 && IsWindowVisible(window)) {
                s->found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Answers what pops up while the window waits in a modal loop (an input box, a menu),
// from a timer that loop dispatches, the way a person would answer it.
class Answerer {
public:
    explicit Answerer(std::function<bool()> answer) : answer_(std::move(answer)) {
        // A timer callback is given no pointer of ours, so it finds the object through this static
        // one. Keep one Answerer alive at a time: a second would take over the ticks, and its end
        // would leave the first without any.
        current_ = this;
        // With no window the system picks the id, which KillTimer needs later. Tick runs only when
        // some loop on this thread dispatches the timer's message, so a test that never pumps gets
        // no answers.
        timer_ = SetTimer(nullptr, 0, 20, &Answerer::Tick);
    }
    ~Answerer() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        // The timer goes on whatever the answer returns. An answer that must act once keeps its
        // own flag, as the menu test does.
        if (current_ != nullptr && current_->answer_) current_->answer_();
    }

    static inline Answerer* current_ = nullptr;
    std::function<bool()> answer_;
    UINT_PTR timer_ = 0;
};

class Form1WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<Form1Window>(state);
        form->Show(40, 40);
        Pump();
    }
    void TearDown() override {
        form.reset();
        Pump();
    }

    // The form is built over this state, so the state is declared first and outlives it, even when
    // a test stops early.
    BotState state;
    std::unique_ptr<Form1Window> form;
};

TEST_F(Form1WindowTest, ShowsItsControlsAndCaptionsLaidOutAtTheSystemDpi) {
    EXPECT_EQ(TextOf(form->hwnd()), L"Form1");
    EXPECT_NE(GetWindowLongPtrW(form->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "topmost";
    RECT inner;
    GetClientRect(form->hwnd(), &inner);
    EXPECT_EQ(inner.right, form->layout().width);
    EXPECT_EQ(inner.bottom, form->layout().height);
    // 9765 x 5025 twips at the system's DPI, wider only by as much as the "Commands" frame
    // needs for its captions in the system's font.
    const auto px = [this](int twips) { return form1::ToPixels(twips, form->dpi()); };
    const form1::Layout& layout = form->layout();
    // The margin right of the frame is not touched by the widening, so it can be compared exactly;
    // the full width depends on the font.
    EXPECT_EQ(inner.right - layout.frame.right(),
              px(form1::kWidthTwips) - px(form1::kFrameTwips.right()));
    EXPECT_EQ(inner.bottom, px(form1::kHeightTwips));

    // The member table: a report-style list view with the 14 captioned columns.
    EXPECT_EQ(GetWindowLongPtrW(form->lst, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);
    HWND header = reinterpret_cast<HWND>(SendMessageW(form->lst, LVM_GETHEADER, 0, 0));
    ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(kColumnCount));
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        wchar_t caption[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = caption;
        column.cchTextMax = 64;
        SendMessageW(form->lst, LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
        EXPECT_EQ(Narrow(caption), kColumnCaptions[c]);
    }

    const std::array<HWND, 5> counters = {form->lblSNs, form->lblAIMs, form->lblVoiced, form->lblOp,
                                          form->lblEnter};
    for (std::size_t i = 0; i < counters.size(); ++i) {
        SCOPED_TRACE(form1::kCounters[i].caption);
        EXPECT_EQ(Utf8TextOf(form->counter_captions[i]), form1::kCounters[i].caption);
        // The last label shows whether a switch is on, not a count, so it starts at "On" where the
        // other four start at 0.
        EXPECT_EQ(Utf8TextOf(counters[i]), i == 4 ? "On" : "0");
    }
    EXPECT_EQ(Utf8TextOf(form->list_captions[0]), "Quotes:");
    EXPECT_EQ(Utf8TextOf(form->list_captions[1]), "Banned:");
    EXPECT_EQ(Utf8TextOf(form->Frame1), "Commands");
    EXPECT_FALSE(IsWindowVisible(form->Text1));

    // Each box in its column, its caption whole within it, the columns apart.
    HDC dc = GetDC(form->hwnd());
    // A fresh device context measures in the system's default font. The boxes' own font has to be
    // selected, or the widths below would say nothing about these captions.
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(form->Check[1], WM_GETFONT, 0, 0)));
    for (std::size_t c = 0; c < form1::kSwitchColumns.size(); ++c) {
        for (std::size_t r = 0; r < form1::kSwitchRows; ++r) {
            // The layout table gives switch numbers by column and row; Check and kSwitches are
            // both indexed by that number, not by position.
            const int n = form1::kSwitchColumns[c][r];
            HWND box = form->Check[static_cast<std::size_t>(n)];
            SCOPED_TRACE(kSwitches[static_cast<std::size_t>(n)].caption);
            EXPECT_EQ(Utf8TextOf(box), kSwitches[static_cast<std::size_t>(n)].caption);
            EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED,
                      kSwitches[static_cast<std::size_t>(n)].ticked_at_start);
            RECT rect;
            GetWindowRect(box, &rect);
            const std::wstring caption = TextOf(box);
            SIZE size{};
            GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
            // The caption shares the box with its tick mark, for which the width of a menu's check
            // mark is allowed.
            EXPECT_LE(size.cx + GetSystemMetrics(SM_CXMENUCHECK), rect.right - rect.left);
            // The last column has no neighbour to the right. Both rectangles are in screen
            // coordinates, so their edges compare directly.
            if (c + 1 < form1::kSwitchColumns.size()) {
                RECT next;
                GetWindowRect(
                    form->Check[static_cast<std::size_t>(form1::kSwitchColumns[c + 1][r])], &next);
                EXPECT_LE(rect.right, next.left);
            }
        }
    }
    ReleaseDC(form->hwnd(), dc);

    wchar_t text[32] = {};
    GetMenuStringW(form->menu(), 0, text, 32, MF_BYPOSITION);
    EXPECT_STREQ(text, L"File");
    GetMenuStringW(form->mnuFile, Form1Window::kSaveCommand, text, 32, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"Save");
}

TEST_F(Form1WindowTest, EachBoxClickedSwitchesItsOwnCommand) {
    for (int n = 1; n <= kSwitchCount; ++n) {
        SCOPED_TRACE(n);
        const bool start = kSwitches[static_cast<std::size_t>(n)].ticked_at_start;
        Click(form->Check[static_cast<std::size_t>(n)]);
        // All switches are compared after each click, so a box wired to another's number shows up:
        // with n at 3, only switch 3 may differ from its start.
        for (int m = 1; m <= kSwitchCount; ++m) {
            const bool m_start = kSwitches[static_cast<std::size_t>(m)].ticked_at_start;
            EXPECT_EQ(state.Check(m), m == n ? !start : m_start) << "Check" << m;
        }
        // The second click puts the switch back, so the next round begins from the starting state
        // again.
        Click(form->Check[static_cast<std::size_t>(n)]);
        EXPECT_EQ(state.Check(n), start);
    }
    // The window follows the state too (a reset of the switches).
    state.SetCheck(2, true);
    form->Refresh();
    EXPECT_EQ(SendMessageW(form->Check[2], BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(Form1WindowTest, ListsFollowTheStateAndADoubleClickRemovesTheEntry) {
    int edits = 0;
    form->on_edit = [&edits] { ++edits; };
    struct Case {
        const char* name;
        SortedList BotState::*list;
        HWND Form1Window::*box;
        int index;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"banned", &BotState::List1, &Form1Window::List1, 0, {"b", "b", "c"}},
        {"one of two equal quotes", &BotState::List2, &Form1Window::List2, 2, {"a", "b", "c"}},
        {"last quote", &BotState::List2, &Form1Window::List2, 3, {"a", "b", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The member pointers let one loop run over both lists, each with the box that shows it.
        SortedList& list = state.*c.list;
        HWND box = form.get()->*c.box;
        // The list sorts this to a, b, b, c. Index 0 then takes out a, index 2 the second b and
        // index 3 the c, which gives the three expected results.
        list.Assign({"c", "b", "a", "b"});
        EXPECT_EQ(BoxEntries(box), list.entries());
        DoubleClickEntry(box, c.index);
        EXPECT_EQ(list.entries(), c.expected);
        EXPECT_EQ(BoxEntries(box), c.expected);
    }
    // One edit for each double-click; filling the lists from the state does not count as one.
    EXPECT_EQ(edits, 3);

    // Chat adds and removes entries; the box follows each change in place, and scrolls
    // sideways as far as a long quote needs.
    state.List2.Add(std::string(300, 'q'));
    RECT inside;
    GetClientRect(form->List2, &inside);
    EXPECT_GT(SendMessageW(form->List2, LB_GETHORIZONTALEXTENT, 0, 0), inside.right);
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof bar;
    ASSERT_TRUE(GetScrollBarInfo(form->List2, OBJID_HSCROLL, &bar));
    EXPECT_EQ(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE, 0u) << "no horizontal scroll bar";
    // The list is a, b, b and the long quote here. "aa" goes in behind "a", then index 0 is
    // removed, so the box has to follow an insertion in the middle and a removal at the front.
    state.List2.Add("aa");
    state.List2.RemoveAt(0);
    EXPECT_EQ(BoxEntries(form->List2), state.List2.entries());

    // While the bot is in a chat line the removal waits, then finds its entry again.
    bool busy = true;
    form->events.busy = [&busy] { return busy; };
    state.List2.Assign({"a", "b", "c"});
    DoubleClickEntry(form->List2, 2);
    EXPECT_EQ(state.List2.size(), 3u);
    // The double-click chose "c" at index 2. The new "0" sorts first and moves it to index 3, so a
    // removal by the remembered index would take "b" instead.
    state.List2.Add("0");
    busy = false;
    form->events.RunDeferred();
    EXPECT_EQ(state.List2.entries(), (std::vector<std::string>{"0", "a", "b"}));
    EXPECT_EQ(BoxEntries(form->List2), state.List2.entries());
}

TEST_F(Form1WindowTest, ADoubleClickOnARowAsksItsFourteenCellsInInputBoxes) {
    state.lst.Assign({Row("first", "First,"), Row("Bob", "BobSmith,bob2,")});
    state.lst.Append(Row("Zed", "zed,"));
    EXPECT_EQ(SendMessageW(form->lst, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(CellText(form->lst, 1, kHandle), "Bob");
    EXPECT_EQ(CellText(form->lst, 1, kSeen), "12/14/2003 9:05:07 PM|Lobby 12");
    // The Seen column is wide enough for the date and time it shows.
    HDC dc = GetDC(form->lst);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(form->lst, WM_GETFONT, 0, 0)));
    SIZE seen{};
    // The 30 is the length of this text and has to change with it.
    GetTextExtentPoint32W(dc, L"12/14/2003 9:05:07 PM|Lobby 12", 30, &seen);
    ReleaseDC(form->lst, dc);
    form->Refresh();
    EXPECT_GE(SendMessageW(form->lst, LVM_GETCOLUMNWIDTH, kSeen, 0), seen.cx);

    struct Asked {
        std::string title, prompt, shown;
    };
    std::vector<Asked> asked;
    // By column: a value to type, "=" to keep what is shown, nullopt to cancel.
    const std::array<std::optional<std::string>, kColumnCount> answers = {
        "Robert", "Bob", "=",       std::nullopt, "",  "=", "by X",
        "=",      "=",   "a \"b\"", "=",          "=", "=", "MSG5 text"};
    bool chat_ran = false;
    Answerer answerer([&] {
        const auto dialogs = ThreadWindows(L"#32770");
        // Between two boxes a tick may find no dialog; it does nothing then, and a later tick
        // looks again.
        if (dialogs.size() != 1) return false;
        HWND dialog = dialogs[0];
        // The boxes come in column order, so the number already answered is the column being asked
        // now.
        const std::size_t column = asked.size();
        asked.push_back({Utf8TextOf(dialog), Utf8TextOf(GetDlgItem(dialog, kInputPromptId)),
                         Utf8TextOf(GetDlgItem(dialog, kInputAnswerId))});
        if (column == kLocked && !chat_ran) {
            // Chat while the input boxes are open: a row before this one goes away and a
            // cell the editor leaves alone changes.
            chat_ran = true;
            // The editor was opened on row 1. With "first" gone Bob is row 0, and the answers
            // still to come have to land on him, not on Zed, who is row 1 now.
            state.lst.Erase(0);
            state.lst.SetCell(0, kURL, "new.example");
        }
        // The range check comes first, so a fifteenth box would be cancelled rather than read past
        // the answers; the count after the run then reports it.
        if (column >= kColumnCount || !answers[column]) {
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        }
        if (*answers[column] != "=") {
            SetWindowTextW(GetDlgItem(dialog, kInputAnswerId), Wide(*answers[column]).c_str());
        }
        SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        return true;
    });
    // The boxes open and close while this call runs, so all the answers have been given when it
    // returns.
    DoubleClickRow(form->lst, 1);

    const char* const expected[][2] = {
        {"Handle", "Handle: "}, {"SN", "SN: "},      {"AIM", "AIM: "},
        {"Locked", "Locked: "}, {"Seen:", "Seen: "}, {"Enter", "Enter: "},
        {"Voiced", "Voiced: "}, {"Op", "Op: "},      {"URL", "URL: "},
        {"MSG1", "MSG1: "},     {"MSG2", "MSG2: "},  {"MSG3", "MSG3: "},
        {"MSG4", "MSG4: "},     {"MSG5", "MSG5: "}};
    // Ends the test on a wrong count, because the loop below indexes asked for every column.
    ASSERT_EQ(asked.size(), kColumnCount);
    const MemberRow before = Row("Bob", "BobSmith,bob2,");
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(asked[c].title, expected[c][0]);
        EXPECT_EQ(asked[c].prompt, expected[c][1]);
        // Compared with Bob as he was at the start: the URL box shows the old value although chat
        // changed the cell while the Locked box was open.
        EXPECT_EQ(asked[c].shown, before.cells[c]);
    }
    ASSERT_EQ(state.lst.size(), 2u);
    MemberRow edited = before;
    edited[kHandle] = "Robert";
    edited[kSNs] = "Bob";
    // An empty text confirmed with OK clears the cell, while the cancelled Locked box leaves its
    // "No": the two answers are kept apart.
    edited[kSeen] = "";
    edited[kVoiced] = "by X";
    // Chat's value survives because the URL box was confirmed unchanged. Writing back what the box
    // showed would have put the old value in its place.
    edited[kURL] = "new.example";
    edited[kMSG1] = "a \"b\"";
    edited[kMSG5] = "MSG5 text";
    EXPECT_EQ(state.lst[0].cells, edited.cells);
    EXPECT_EQ(CellText(form->lst, 0, kHandle), "Robert");
    EXPECT_EQ(SendMessageW(form->lst, LVM_GETITEMCOUNT, 0, 0), 2);
}

TEST_F(Form1WindowTest, AnInputBoxLeftAsShownKeepsACellWithLineBreaks) {
    state.lst.Append(Row("Bob", "Bob,"));
    // One cell has a bare line feed and the next a carriage return with it, so a conversion either
    // way between cell and input box would show as a difference.
    state.lst.SetCell(0, kMSG2, "two\nlines");
    state.lst.SetCell(0, kMSG3, "windows\r\nline");
    int boxes = 0;
    Answerer answerer([&] {
        const auto dialogs = ThreadWindows(L"#32770");
        if (dialogs.size() != 1) return false;
        ++boxes;
        SendMessageW(GetDlgItem(dialogs[0], IDOK), BM_CLICK, 0, 0);
        return true;
    });
    // A copy taken before the editor runs; a reference would follow any change to the row and the
    // comparison would prove nothing.
    const MemberRow before = state.lst[0];
    form->EditRecord(0);
    EXPECT_EQ(boxes, static_cast<int>(kColumnCount));
    EXPECT_EQ(state.lst[0], before);
}

TEST_F(Form1WindowTest, TellsEachSwitchsNumberTheSaveAndAMessageCut) {
    for (const int n : {1, 3, 15, 21}) {
        wchar_t text[128] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = form->hwnd();
        // A tip is looked up by its owner window and an id together, and here the id is the check
        // box's handle. Both must match how the form registered it, or the text stays empty.
        tool.uId = reinterpret_cast<UINT_PTR>(form->Check[static_cast<std::size_t>(n)]);
        tool.lpszText = text;
        SendMessageW(form->tips, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
        EXPECT_EQ(Narrow(text), form1::SwitchTip(n));
    }

    // Save says in the title whether it worked, for a few seconds.
    form->NoteSave(true);
    EXPECT_EQ(Utf8TextOf(form->hwnd()), form1::kSavedNote);
    form->NoteSave(false);
    EXPECT_EQ(Utf8TextOf(form->hwnd()), form1::kNotSavedNote);
    // Sent by hand, timer 1 clears the note at once and the test need not wait out the seconds.
    SendMessageW(form->hwnd(), WM_TIMER, 1, 0);
    EXPECT_EQ(Utf8TextOf(form->hwnd()), "Form1");

    // A message typed longer than a slot holds is cut, and the log says so.
    std::vector<std::string> logged;
    form->log = [&logged](std::string_view line) { logged.emplace_back(line); };
    state.lst.Append(Row("Bob", "Bob,"));
    Answerer answerer([&] {
        const auto dialogs = ThreadWindows(L"#32770");
        if (dialogs.size() != 1) return false;
        // Only the MSG1 box gets the long text; the other boxes are confirmed as shown.
        if (TextOf(dialogs[0]) == L"MSG1") {
            SetDlgItemTextW(dialogs[0], kInputAnswerId,
                            std::wstring(kMaxSlotCharacters + 3, L'x').c_str());
        }
        SendMessageW(GetDlgItem(dialogs[0], IDOK), BM_CLICK, 0, 0);
        return true;
    });
    form->EditRecord(0);
    // Three characters more than fit are typed, 515 for the limit of 512, and the first 512 are
    // kept.
    EXPECT_EQ(state.lst[0][kMSG1], std::string(kMaxSlotCharacters, 'x'));
    // The whole log is compared, so a warning for any cell that was not cut would fail the test
    // too.
    EXPECT_EQ(logged, std::vector<std::string>{"warning: record editor: MSG1 cut to the 512 "
                                               "characters a message slot holds"});
}

TEST_F(Form1WindowTest, AnyButtonButTheLeftOnTheBackgroundPopsUpFileSave) {
    int saves = 0;
    form->on_save = [&saves] { ++saves; };
    // The frame lets the mouse through to the window; labels keep it.
    const RECT frame_rect = [&] {
        RECT r;
        GetWindowRect(form->Frame1, &r);
        return r;
    }();
    const POINT on_frame{frame_rect.right - 3, frame_rect.top + 3};
    // This answer makes the system offer the mouse to the window beneath, so a real press on the
    // frame reaches the form. The hit test takes screen coordinates.
    EXPECT_EQ(SendMessageW(form->Frame1, WM_NCHITTEST, 0, MAKELPARAM(on_frame.x, on_frame.y)),
              HTTRANSPARENT);
    RECT label;
    GetWindowRect(form->counter_captions[0], &label);
    EXPECT_EQ(SendMessageW(form->counter_captions[0], WM_NCHITTEST, 0,
                           MAKELPARAM(label.left + 1, label.top + 1)),
              HTCLIENT);

    POINT frame_point = on_frame;
    // The button messages below are sent to the form and count from its client corner, unlike the
    // hit test above.
    ScreenToClient(form->hwnd(), &frame_point);
    const form1::Layout& layout = form->layout();
    struct Case {
        const char* name;
        UINT message;
        POINT at;
    };
    const Case cases[] = {
        {"right on the background", WM_RBUTTONDOWN, {2, layout.member_table.bottom() + 3}},
        {"middle on the frame", WM_MBUTTONDOWN, frame_point},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring offered;
        bool answered = false;
        Answerer answerer([&] {
            const auto menus = ThreadWindows(L"#32768");
            // The menu can still be up on the next tick; the flag keeps a second pair of keys from
            // being posted.
            if (menus.empty() || answered) return false;
            HMENU shown = reinterpret_cast<HMENU>(SendMessageW(menus[0], MN_GETHMENU, 0, 0));
            wchar_t item[32] = {};
            GetMenuStringW(shown, 0, item, 32, MF_BYPOSITION);
            offered = item;
            answered = true;
            // Down to the one item, and Enter.
            PostMessageW(menus[0], WM_KEYDOWN, VK_DOWN, 0);
            // Posted, not sent, because the menu's loop takes its keys from the message queue.
            PostMessageW(menus[0], WM_KEYDOWN, VK_RETURN, 0);
            return true;
        });
        const int saves_before = saves;
        // The menu's loop runs inside this call, and the Answerer with it. The Pump after it
        // delivers whatever the choice left in the queue, so the save is counted before the
        // checks.
        SendMessageW(form->hwnd(), c.message, 0, At(c.at.x, c.at.y));
        Pump();
        EXPECT_EQ(offered, L"Save");
        EXPECT_EQ(saves, saves_before + 1);
    }
}

// The messages a window was sent, noted by a procedure put in front of its own.
class MessageLog {
public:
    explicit MessageLog(HWND window) : window_(window) {
        // Set before the procedure goes in, since the window may get a message from that moment
        // on.
        current_ = this;
        original_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageLog::Procedure)));
    }
    ~MessageLog() {
        // The old procedure goes back first; with the pointer cleared before that, the next
        // message would go through null.
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        current_ = nullptr;
    }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    std::vector<std::pair<UINT, WPARAM>> seen;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // Noted before it is passed on, because handling one message can send others, and those
        // would otherwise come ahead of it in the log.
        current_->seen.emplace_back(message, wparam);
        return CallWindowProcW(current_->original_, window, message, wparam, lparam);
    }

    static inline MessageLog* current_ = nullptr;
    HWND window_;
    WNDPROC original_ = nullptr;
};

TEST_F(Form1WindowTest, TheLeftButtonOnTheBackgroundDragsTheWindowAsByItsTitleBar) {
    MessageLog log(form->hwnd());
    // Should the loop wait for the mouse, Enter ends it. (Under wine it ends at once: no
    // button is really down.)
    PostMessageW(form->hwnd(), WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(form->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON,
                 At(2, form->layout().member_table.bottom() + 3));
    Pump();
    // Into the system's own move loop, as a press on the title bar leads.
    const auto saw = [&log](UINT message, WPARAM wparam) {
        return std::find(log.seen.begin(), log.seen.end(), std::pair{message, wparam}) !=
               log.seen.end();
    };
    EXPECT_TRUE(saw(WM_NCLBUTTONDOWN, HTCAPTION));
    // The system's handling of the title bar press puts the hit-test code into the low bits of the
    // command: 0xF010 with 2 gives 0xF012. A comparison with plain SC_MOVE would miss it.
    EXPECT_TRUE(saw(WM_SYSCOMMAND, SC_MOVE | HTCAPTION));
    EXPECT_TRUE(saw(WM_ENTERSIZEMOVE, 0));
    EXPECT_TRUE(ThreadWindows(L"#32768").empty()) << "no menu for the left button";
}

TEST_F(Form1WindowTest, ClosingHidesTheWindowBeforeTheShutDownSaves) {
    state.lst.Append(Row("Bob", "Bob,"));
    // Starts as true, so the check at the end also fails if the save step is never reached.
    bool visible_while_saving = true;
    int closes = 0;
    form->on_close = [&] {
        ++closes;
        form1::Close([&] { form->Hide(); },
                     [&] {
                         visible_while_saving = IsWindowVisible(form->hwnd()) != FALSE;
                         return true;
                     });
    };
    SendMessageW(form->hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(visible_while_saving);
}

// The test client's keyword box lies over none of its room windows' title bars.
TEST(Form1Placement, TheClientsKeywordBoxLeavesItsRoomWindowsTitlesFree) {
    wintest::ClientProcess client;
    ASSERT_TRUE(client.started());
    const HWND frame = FindClientFrame(client.process_id());
    ASSERT_NE(frame, nullptr);
    // Read from the inside out: each call looks for a child of the window the inner one found,
    // down to the edit field of the combo box.
    const HWND keyword = FindWindowExW(
        FindWindowExW(FindWindowExW(FindWindowExW(frame, nullptr, L"AOL Toolbar", nullptr), nullptr,
                                    L"_AOL_Toolbar", nullptr),
                      nullptr, L"_AOL_Combobox", nullptr),
        nullptr, L"Edit", nullptr);
    ASSERT_NE(keyword, nullptr);
    RECT box{};
    GetWindowRect(keyword, &box);
    const HWND area = FindWindowExW(frame, nullptr, L"MDIClient", nullptr);
    int rooms = 0;
    for (HWND room = GetWindow(area, GW_CHILD); room != nullptr;
         room = GetWindow(room, GW_HWNDNEXT)) {
        RECT title{}, shared{};
        GetWindowRect(room, &title);
        // Cuts the room's rectangle down to its title bar, since the keyword box is only required
        // to stay off that strip.
        title.bottom = title.top + GetSystemMetrics(SM_CYCAPTION);
        EXPECT_FALSE(IntersectRect(&shared, &title, &box)) << Utf8TextOf(room);
        ++rooms;
    }
    // Guards the loop: with no rooms at all, its checks would pass without having tested anything.
    EXPECT_GE(rooms, 2);
}

// Beside the test client, Form1 covers none of its typing boxes, and where the screen has
// room, none of it.
TEST(Form1Placement, FormOneBesideTheClientCoversNoneOfItsTypingBoxes) {
    wintest::ClientProcess client;
    ASSERT_TRUE(client.started());
    BotState state;
    Form1Window form(state);
    const HWND frame = FindClientFrame(client.process_id());
    ASSERT_NE(frame, nullptr);
    const form1::ClientShape shape = ShapeOfClient(frame);
    EXPECT_GE(shape.typing_boxes.size(), 2u) << "the keyword box and the room's input box";
    EXPECT_LE(shape.min_height, shape.height);
    const form1::Placement place = PlaceBesideClient(form, frame);
    RECT form_rect{}, client_rect{};
    GetWindowRect(form.hwnd(), &form_rect);
    GetWindowRect(frame, &client_rect);
    EXPECT_EQ(client_rect.top, place.client.top);
    EXPECT_EQ(client_rect.bottom - client_rect.top, place.client.height);
    // Measured again, because the placement may have given the client another height and moved its
    // boxes.
    for (const form1::TypingBox& typing : ShapeOfClient(frame).typing_boxes) {
        // The boxes are measured from the client window's corner; adding that corner gives screen
        // coordinates, as form_rect has.
        RECT box{client_rect.left + typing.box.left, client_rect.top + typing.box.top,
                 client_rect.left + typing.box.right(), client_rect.top + typing.box.bottom()};
        RECT shared{};
        EXPECT_FALSE(IntersectRect(&shared, &box, &form_rect));
    }
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int form_height = form_rect.bottom - form_rect.top;
    // With the gap of 8 pixels, the two must fit next to each other at the client's full width or
    // one above the other at its least height. A form 700 wide and a client 800 wide need 1508
    // pixels. On a smaller screen only the typing boxes have to stay free.
    if (form_rect.right - form_rect.left + 8 + shape.width <= work.right - work.left ||
        form_height + 8 + shape.min_height <= work.bottom - work.top) {
        RECT shared{};
        EXPECT_FALSE(IntersectRect(&shared, &form_rect, &client_rect));
    }
}

// Form1 beside the test client on a real display (xvfb), saved as a picture to look at.
TEST(Form1WindowScreenshot, BesideTheTestClient) {
    const char* display = std::getenv("DISPLAY");
    const char* shot = std::getenv("INFOBOT_SCREENSHOT");
    if (display == nullptr || *display == '\0' || shot == nullptr || *shot == '\0') {
        GTEST_SKIP() << "needs DISPLAY and INFOBOT_SCREENSHOT";
    }
    wintest::ClientProcess client;
    ASSERT_TRUE(client.started());
    BotState state;
    state.lst.Assign({Row("Bob", "BobSmith,bob2,"), Row("Alice", "Alice,"), Row("Zed", "zed,")});
    state.lst.SetCell(0, kVoiced, "by Boss");
    state.List1.Assign({"spammer", "troll"});
    state.List2.Assign({"Well begun, half done.", "A stitch in time saves nine."});
    RecountMembers(state);
    Form1Window form(state);
    form.Refresh();

    const HWND frame = FindClientFrame(client.process_id());
    ASSERT_NE(frame, nullptr);
    PlaceBesideClient(form, frame);
    // Let both programs draw.
    for (int i = 0; i < 50; ++i) {
        Pump();
        Sleep(20);
    }

    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(picture, nullptr);
    const HGDIOBJ was = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, was);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
         ++i) {
        // Each pixel is stored as blue, green, red and an unused byte, so the bytes 10 20 30 00
        // are written out as 30 20 10.
        rgb.push_back(pixels[i * 4 + 2]);
        rgb.push_back(pixels[i * 4 + 1]);
        rgb.push_back(pixels[i * 4]);
    }
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    ASSERT_TRUE(wintest::WritePng(shot, width, height, rgb)) << shot;
    std::cout << "screenshot saved to " << shot << "\n";
}

}  // namespace
}  // namespace infobot::win32
