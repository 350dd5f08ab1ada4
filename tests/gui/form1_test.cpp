/*
 * Drives the real Qt windows with simulated mouse clicks and checks what they show and what they
 * change in the bot's state. The first fixture puts Form1 over a bare BotState, so a test can
 * alter the state directly and call Refresh to bring the view up to date. The second runs the
 * whole demo, where a line typed in the client window travels through the room to the bot and its
 * reply comes back to the transcript. Those tests must let the event loop run, with Settle or Say,
 * before they look at the outcome.
 */
#include "app/gui/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <sstream>

#include "app/gui/desktop_demo.h"
#include "gui/gui_support.h"
#include "support/harness.h"
#include "support/row_edit.h"

namespace infobot::gui {
namespace {

void DoubleClick(QAbstractItemView* view, int row) {
    const QModelIndex index = view->model()->index(row, 0);
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after
    // the call still run.
    ASSERT_TRUE(index.isValid());
    // A row out of view has its rectangle outside the viewport, where a click would miss it, so it
    // is scrolled in before the point is taken.
    view->scrollTo(index);
    // A view acts on a double-click only on the item the first press went to.
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void ClickBox(QCheckBox* box) {
    // Aims at the tick mark near the left edge. A check box ignores clicks on the empty space
    // right of its caption, so the middle of a wide box could miss.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

std::vector<std::string> Entries(const SortedList& list) { return list.entries(); }

// The label of form whose caption is text, or nullptr.
QLabel* Caption(QWidget* form, const QString& text) {
    // The search goes through nested widgets too and compares the whole text, so a trailing blank,
    // as in "SN's: ", has to be given. Callers check for nullptr before using the result.
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (label->text() == text) return label;
    }
    return nullptr;
}

// Fills the cells a new member would plausibly have and leaves the rest, such as the AIM and URL
// cells, at their default.
MemberRow Row(std::string handle, std::string sns) {
    MemberRow row;
    row[kHandle] = std::move(handle);
    row[kSNs] = std::move(sns);
    row[kLocked] = "No";
    row[kSeen] = "12/14/2003 9:05:07 PM|Lobby";
    row[kEnter] = "On";
    row[kVoiced] = "No";
    row[kOP] = "No";
    row[kMSG1] = "Welcome New member!";
    return row;
}

class Form1Test : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is built.
        EnsureApplication();
        form = std::make_unique<Form1>(state);
        // Visibility checks and mouse events need a window that is shown, and showing it also
        // settles the geometry that the tests read.
        form->show();
    }

    // Declared before the form, so it is destroyed after it: the form works on this state for as
    // long as it exists.
    BotState state;
    std::unique_ptr<Form1> form;
};

TEST_F(Form1Test, TheWindowShowsItsCaptionsAndControlsInPlace) {
    EXPECT_EQ(form->windowTitle(), "Form1");
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "topmost";
    EXPECT_EQ(form->Frame1->title(), "Commands");
    ASSERT_EQ(form->lst->model()->columnCount(), static_cast<int>(kColumnCount));
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        // The caption is a view without a promised terminating zero, so the string is built from
        // its pointer and length.
        EXPECT_EQ(form->lst->model()->headerData(static_cast<int>(c), Qt::Horizontal).toString(),
                  QString::fromUtf8(kColumnCaptions[c].data(),
                                    static_cast<qsizetype>(kColumnCaptions[c].size())));
    }

    // The counters down the left, each right of its caption, starting as "0" and "On".
    struct Counter {
        const char* caption;
        QLabel* value;
        const char* start;
    };
    const Counter counters[] = {{"SN's: ", form->lblSNs, "0"},
                                {"AIM's:", form->lblAIMs, "0"},
                                {"Voiced:", form->lblVoiced, "0"},
                                {"Oped:", form->lblOp, "0"},
                                {"RoomEnter:", form->lblEnter, "On"}};
    // Begins at the table's lower edge and then follows each caption, which proves both that the
    // counters lie below the table and that they run downwards in this order.
    int above = form->lst->geometry().bottom();
    for (const Counter& c : counters) {
        SCOPED_TRACE(c.caption);
        const QLabel* caption = Caption(form.get(), c.caption);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(c.value->text(), c.start);
        EXPECT_EQ(caption->y(), c.value->y());
        EXPECT_LT(caption->x(), c.value->x());
        EXPECT_GT(caption->y(), above);
        above = caption->y();
    }
    // The quotes list, then the banned list, on the right, each below its caption.
    for (const auto& [caption_text, list] :
         {std::pair{"Quotes:", form->List2}, std::pair{"Banned:", form->List1}}) {
        SCOPED_TRACE(caption_text);
        const QLabel* caption = Caption(form.get(), caption_text);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->x(), list->x());
        EXPECT_LT(caption->y(), list->y());
        EXPECT_GT(list->x(), form->Frame1->geometry().right());
    }
    EXPECT_LT(form->List2->x(), form->List1->x());

    // The check boxes of the frame in three columns, each read top to bottom.
    const char* const columns[3][7] = {
        {".handle", ".del", ".op/.deop", ".msg", "msgall", ".ban/.unban", ".voice .devoice"},
        {"all search's", ".addquote", ".website", ".horoscope", ".weather", ".definition",
         ".synonyms .antonyms"},
        {"add/rem SN", "add/rem AIM", ".clearban", ".clearquotes", ".banlist", ".link", ".name"}};
    // Looks a box up by its visible caption rather than its number, so the test checks what the
    // user sees. It gives nullptr when no box has that caption.
    const auto box_of = [this](const QString& caption) -> QCheckBox* {
        for (QCheckBox* box : form->Frame1->findChildren<QCheckBox*>()) {
            if (box->text() == caption) return box;
        }
        return nullptr;
    };
    // Lower than any position inside the frame, so the first column passes. After that each column
    // must start further right than the one before.
    int left = -1;
    for (const auto& column : columns) {
        const QCheckBox* top = box_of(column[0]);
        ASSERT_NE(top, nullptr) << column[0];
        EXPECT_GT(top->x(), left) << column[0];
        left = top->x();
        int y = -1;
        for (const char* caption : column) {
            const QCheckBox* box = box_of(caption);
            ASSERT_NE(box, nullptr) << caption;
            EXPECT_EQ(box->x(), left) << caption;
            EXPECT_GT(box->y(), y) << caption;
            EXPECT_TRUE(box->isVisible()) << caption;
            y = box->y();
        }
    }
}

TEST_F(Form1Test, CaptionsAndCellsHaveRoomInTheFontAtHand) {
    // Each check box's caption whole, in its column, clear of the next column.
    for (const auto& column : form1::kSwitchColumns) {
        for (const int n : column) {
            const QCheckBox* box = form->Check[static_cast<std::size_t>(n)];
            SCOPED_TRACE(box->text().toStdString());
            // The size hint is what Qt itself asks for to draw the tick mark and caption whole in
            // the current font.
            EXPECT_GE(box->width(), box->sizeHint().width());
            EXPECT_GE(box->height(), box->fontMetrics().height());
            EXPECT_LE(box->geometry().right(), form->Frame1->width());
        }
    }
    // The desktop's own font, not a smaller or narrower one.
    EXPECT_EQ(form->Frame1->font(), QApplication::font());
    EXPECT_EQ(form->Check[14]->font(), QApplication::font());
    // A gap between each counter's caption and its value.
    const QLabel* room_enter = Caption(form.get(), "RoomEnter:");
    ASSERT_NE(room_enter, nullptr);
    // The distance between the two labels must exceed the caption's drawn width by at least 3
    // pixels, or the value would seem glued to it.
    EXPECT_GE(form->lblEnter->x() - room_enter->x(),
              room_enter->fontMetrics().horizontalAdvance("RoomEnter:") + 3);
    // Room for four digits, so a count up to 9999 is not cut off.
    EXPECT_GE(form->lblSNs->width(), form->lblSNs->fontMetrics().horizontalAdvance("0000"));

    // A date in the Seen column is shown whole.
    state.lst.Append(Row("Bob", "BobSmith,"));
    // Month, day and hour all have two digits, which makes this one of the longest dates the
    // column has to show.
    EditRow(state.lst, 0)[kSeen] = "12/15/2026 10:05:07 PM|Lobby 12";
    // The row was changed behind the view's back. The refresh is what makes the column widths
    // follow the new text.
    form->Refresh();
    const int needed =
        form->lst->fontMetrics().horizontalAdvance("12/15/2026 10:05:07 PM|Lobby 12");
    // Strictly wider than the text, because a cell also needs some margin around it.
    EXPECT_GT(form->lst->header()->sectionSize(kSeen), needed);
    // A cell longer than any screen is not given the whole width.
    EditRow(state.lst, 0)[kURL] = std::string(2000, 'w');
    form->Refresh();
    EXPECT_LT(form->lst->header()->sectionSize(kURL), form->lst->width());
}

TEST_F(Form1Test, EachBoxSwitchesItsOwnCommand) {
    // Switch numbers start at 1, in the state, in the object names and as indexes into the table.
    for (int n = 1; n <= kSwitchCount; ++n) {
        SCOPED_TRACE(n);
        QCheckBox* box = form->findChild<QCheckBox*>(QString("Check%1").arg(n));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), kSwitches[static_cast<std::size_t>(n)].caption);
        EXPECT_EQ(box->isChecked(), kSwitches[static_cast<std::size_t>(n)].ticked_at_start);
        // The boxes' order is not the numbers': the tooltip names the number this box is.
        EXPECT_EQ(box->toolTip(), QString("Switch %1 (switches = %1, /tick %1)").arg(n));
        ClickBox(box);
        // All switches are checked after each click, not just the one clicked, so a box wired to
        // another one's switch, or to two at once, fails here.
        for (int m = 1; m <= kSwitchCount; ++m) {
            const bool start = kSwitches[static_cast<std::size_t>(m)].ticked_at_start;
            EXPECT_EQ(state.Check(m), m == n ? !start : start) << "Check" << m;
        }
        // The second click restores the starting state, which the next round counts on when it
        // compares every other switch with its start value.
        ClickBox(box);
        EXPECT_EQ(state.Check(n), kSwitches[static_cast<std::size_t>(n)].ticked_at_start);
    }
}

TEST_F(Form1Test, DoubleClickRemovesOneListEntry) {
    struct Case {
        const char* name;
        // Pointers to members let one table name both the list in the state and the view in the
        // form. They are applied to the fixture's own objects in the loop.
        SortedList BotState::*list;
        QListView* Form1::*view;
        int row;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"banned", &BotState::List1, &Form1::List1, 0, {"b", "b", "c"}},
        {"one of two equal quotes", &BotState::List2, &Form1::List2, 2, {"a", "b", "c"}},
        {"last quote", &BotState::List2, &Form1::List2, 3, {"a", "b", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortedList& list = state.*c.list;
        // The list sorts what it is given, so the rows are a, b, b, c. Row 0 removes "a", row 2
        // removes one "b" and leaves the other, and row 3 removes "c".
        list.Assign({"c", "b", "a", "b"});
        form->Refresh();
        DoubleClick(form.get()->*c.view, c.row);
        EXPECT_EQ(Entries(list), c.expected);
        // No refresh comes between the click and this check, so the view must have followed the
        // removal by itself.
        EXPECT_EQ((form.get()->*c.view)->model()->rowCount(), 3);
    }
}

TEST_F(Form1Test, ActionsWaitWhileTheBotIsBusyAndFindTheirEntryAgain) {
    bool busy = true;
    // The form asks this callback before acting. Capturing the flag by reference lets the test
    // change the answer later.
    form->events.busy = [&busy] { return busy; };
    state.List2.Assign({"a", "b", "c"});
    form->Refresh();
    // The click lands on "c" while the bot is busy, so it is remembered and the list stays as it
    // is for now.
    DoubleClick(form->List2, 2);
    EXPECT_EQ(Entries(state.List2), (std::vector<std::string>{"a", "b", "c"}));
    // A chat line adds a quote before it, so "c" is no longer at the clicked position.
    state.List2.Add("0");
    busy = false;
    // Runs what was put off, once the bot is no longer busy. Position 2 now holds "b", so the
    // right result shows that the entry was found by its text.
    form->events.RunDeferred();
    EXPECT_EQ(Entries(state.List2), (std::vector<std::string>{"0", "a", "b"}));
}

TEST_F(Form1Test, RecordEditorAsksEachCellAndStoresWhatWasTyped) {
    // A row ahead of the edited one is needed, because the prompt callback erases it later to
    // shift the edited row from 1 to 0.
    state.lst.Assign({Row("first", "First,"), Row("Bob", "BobSmith,bob2,")});
    EditRow(state.lst, 1)[kURL] = "old.example";
    form->Refresh();

    struct Question {
        QString prompt, title, shown;
    };
    std::vector<Question> asked;
    // Answers by column: a value to type, or nullopt to cancel; "=" keeps the default.
    const std::array<std::optional<QString>, kColumnCount> answers = {
        QString("Robert"), QString("Bob"),        QString("="),    std::nullopt,
        QString(""),       QString("="),          QString("by X"), QString("="),
        QString("="),      QString("a \"b\"\nc"), QString("="),    QString("="),
        QString("="),      QString("MSG5 text")};
    // Stands in for the input box, which would otherwise wait for a user. It records each question
    // and answers at once from the table above.
    form->SetPrompt([&](const QString& prompt, const QString& title,
                        const QString& shown) -> std::optional<QString> {
        // Taken before the question is stored, so it equals the index of the column being asked: 0
        // for the first prompt.
        const std::size_t column = asked.size();
        asked.push_back({prompt, title, shown});
        if (column == kLocked) {
            // Chat while the prompts are open: a row goes away before this one and a cell
            // that the editor leaves alone changes.
            state.lst.Erase(0);
            EditRow(state.lst, 0)[kURL] = "new.example";
        }
        const auto& answer = answers[column];
        // Handing back the shown text means "unchanged". For the URL this is "old.example", which
        // must not overwrite the newer value set during the Locked prompt.
        if (answer && *answer == "=") return shown;
        return answer;
    });
    DoubleClick(form->lst, 1);

    const char* const expected[][2] = {
        {"Handle: ", "Handle"}, {"SN: ", "SN"},      {"AIM: ", "AIM"},
        {"Locked: ", "Locked"}, {"Seen: ", "Seen:"}, {"Enter: ", "Enter"},
        {"Voiced: ", "Voiced"}, {"Op: ", "Op"},      {"URL: ", "URL"},
        {"MSG1: ", "MSG1"},     {"MSG2: ", "MSG2"},  {"MSG3: ", "MSG3"},
        {"MSG4: ", "MSG4"},     {"MSG5: ", "MSG5"}};
    ASSERT_EQ(asked.size(), kColumnCount);
    // The row as the editor first saw it, apart from the URL, which was set separately and is
    // handled on its own in the loop.
    const MemberRow before = Row("Bob", "BobSmith,bob2,");
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(asked[c].prompt, expected[c][0]);
        EXPECT_EQ(asked[c].title, expected[c][1]);
        // The URL prompt shows the old value although the cell changed five questions earlier, at
        // Locked: the shown texts belong to the row as it was at the start.
        EXPECT_EQ(asked[c].shown.toStdString(),
                  c == kURL ? "old.example" : std::string(before.cells[c]));
    }
    ASSERT_EQ(state.lst.size(), 1u);
    MemberRow edited = before;
    edited[kHandle] = "Robert";
    // Stored exactly as typed: the editor does not add the trailing comma that the cell had
    // before.
    edited[kSNs] = "Bob";
    edited[kSeen] = "";
    edited[kVoiced] = "by X";
    edited[kURL] = "new.example";
    // Quotes and a line break inside a message must reach the cell unaltered.
    edited[kMSG1] = "a \"b\"\nc";
    edited[kMSG5] = "MSG5 text";
    EXPECT_EQ(state.lst[0].cells, edited.cells);
    // The edited row is now at index 0, and the table shows it without a refresh from the test.
    EXPECT_EQ(form->lst->model()->index(0, 0).data().toString(), "Robert");
}

TEST_F(Form1Test, AnyButtonButTheLeftOpensTheFileMenu) {
    int saves = 0;
    form->on_save = [&saves] { ++saves; };
    struct Case {
        const char* name;
        QWidget* widget;
        QPoint at;
        Qt::MouseButton button;
        bool menu;
    };
    // The points are chosen by what lies under them: (3, 190) is bare form, and the frame's upper
    // right corner is free of boxes. The last case hits blank space that still belongs to the
    // check box, so it does not count as background.
    const Case cases[] = {
        {"right on the background", form.get(), {3, 190}, Qt::RightButton, true},
        {"middle on the frame",
         form->Frame1,
         {form->Frame1->width() - 4, 4},
         Qt::MiddleButton,
         true},
        {"left on the background drags", form.get(), {3, 190}, Qt::LeftButton, false},
        {"right on a counter's caption",
         Caption(form.get(), "SN's: "),
         {2, 2},
         Qt::RightButton,
         false},
        {"right on a counter", form->lblSNs, {2, 2}, Qt::RightButton, false},
        {"right on a list's caption",
         Caption(form.get(), "Quotes:"),
         {2, 2},
         Qt::RightButton,
         false},
        {"right beside a check box's caption",
         form->Check[2],
         {form->Check[2]->width() - 2, 4},
         Qt::RightButton,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mousePress(c.widget, c.button, {}, c.at);
        // Checked between press and release, so it is the press itself that opens the menu.
        EXPECT_EQ(form->mnuFile->isVisible(), c.menu);
        QTest::mouseRelease(c.widget, c.button, {}, c.at);
        // Closes the menu so that the next case starts without one, even if this case failed.
        form->mnuFile->hide();
    }
    EXPECT_EQ(form->mnuFile->title(), "File");
    EXPECT_EQ(form->mnuSave->text(), "Save");
    form->mnuSave->trigger();
    EXPECT_EQ(saves, 1);
}

TEST_F(Form1Test, TheLeftButtonDragsTheWindowByItsBackgroundAndFrame) {
    for (QWidget* by : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->Frame1)}) {
        SCOPED_TRACE(by->objectName().toStdString());
        const QPoint start = form->pos();
        // Same bare spots as in the menu test: the form's left edge, and the frame's upper right
        // corner.
        const QPoint at = by == form.get() ? QPoint(3, 190) : QPoint(by->width() - 4, 4);
        QTest::mousePress(by, Qt::LeftButton, {}, at);
        QTest::mouseMove(by, at + QPoint(30, 12));
        QTest::mouseRelease(by, Qt::LeftButton, {}, at + QPoint(30, 12));
        // The window has to move by exactly the distance the pointer travelled, 30 right and 12
        // down, without opening the menu.
        EXPECT_EQ(form->pos(), start + QPoint(30, 12));
        EXPECT_FALSE(form->mnuFile->isVisible());
    }  // Labels and check boxes are not the background.
    for (QWidget* by :
         {static_cast<QWidget*>(Caption(form.get(), "Banned:")), static_cast<QWidget*>(form->lblOp),
          static_cast<QWidget*>(form->Check[2])}) {
        SCOPED_TRACE(by->objectName().toStdString());
        const QPoint start = form->pos();
        // Near the right edge, which for the check box lies beside its caption. The press still
        // belongs to that widget and must not move the window.
        const QPoint at(by->width() - 2, 4);
        QTest::mousePress(by, Qt::LeftButton, {}, at);
        QTest::mouseMove(by, at + QPoint(30, 12));
        QTest::mouseRelease(by, Qt::LeftButton, {}, at + QPoint(30, 12));
        EXPECT_EQ(form->pos(), start);
    }
}

TEST_F(Form1Test, ARefreshRepaintsOnlyTheRowsOnScreen) {
    // Announcing every row of a big table after each chat line makes the views walk them
    // all, line after line.
    constexpr int kRows = 20000;
    // Both lists get the same entries. They are sorted as text, but here only the number of rows
    // matters.
    std::vector<std::string> entries;
    for (int i = 0; i < kRows; ++i) {
        state.lst.Append(Row("h" + std::to_string(i), "s,"));
        entries.push_back("e" + std::to_string(i));
    }
    state.List1.Assign(entries);
    state.List2.Assign(entries);
    form->Refresh();
    struct View {
        const char* name;
        QAbstractItemView* view;
    };
    for (const View v :
         {View{"lst", form->lst}, View{"List1", form->List1}, View{"List2", form->List2}}) {
        SCOPED_TRACE(v.name);
        ASSERT_EQ(v.view->model()->rowCount(), kRows);
        std::vector<std::pair<int, int>> announced;
        // Connected after the first refresh, so the filling of the tables is not counted.
        const auto connection =
            QObject::connect(v.view->model(), &QAbstractItemModel::dataChanged,
                             [&announced](const QModelIndex& top, const QModelIndex& bottom) {
                                 announced.emplace_back(top.row(), bottom.row());
                             });
        for (const bool at_end : {false, true}) {
            if (at_end) v.view->scrollToBottom();
            // Scrolling may itself announce rows, so the record is emptied just before the refresh
            // under test.
            announced.clear();
            form->Refresh();
            // Exactly one range per refresh. None would leave a changed row looking old, and
            // several would mean more work than needed.
            ASSERT_EQ(announced.size(), 1u);
            const auto [first, last] = announced[0];
            // A generous bound: far above what fits on a screen, and far below the 20000 rows of
            // the table.
            EXPECT_LT(last - first, 100) << "rows announced";
            // The rows on screen are among them, so a change there shows.
            const int shown = v.view->indexAt(v.view->viewport()->rect().center()).row();
            EXPECT_LE(first, shown);
            EXPECT_GE(last, shown);
            if (at_end) {
                // Scrolled to the end, the range has to reach the last row, 19999, and stop there.
                EXPECT_EQ(last, kRows - 1);
            }
        }
        // The lambda refers to announced, which ends with this pass of the loop, while the model
        // lives on and would still call it.
        QObject::disconnect(connection);
    }
}

// The whole demo: the bot, the simulated client in a local room, and both windows.
class DemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // The folder is named after the running test, so tests do not see each other's data files.
        dir = std::filesystem::temp_directory_path() /
              ("infobot-gui-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a broken-off earlier run may have left, since old records would change the
        // row counts.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Options options;
        // Called from SetUp, when the object is complete, so a derived fixture's override takes
        // effect. In the constructor it would not.
        options.pace = Pace();
        options.data_dir = dir;
        // The last argument replaces ending the program: if the demo ever calls it, the test fails
        // instead of the test run stopping.
        demo = std::make_unique<DesktopDemo>(options, log, [] { FAIL() << "ended the program"; });
        ASSERT_TRUE(demo->ok());
        // Set before Start, so that an end during startup would be noticed too.
        demo->on_finished = [this] { finished = true; };
        demo->Start();
        demo->Settle();
    }
    void TearDown() override {
        // The demo goes first, because it works with files in the folder that is deleted next.
        demo.reset();
        std::filesystem::remove_all(dir);
    }

    virtual int Pace() const { return 0; }

    // Speaks as name through the client's window and lets the Qt event loop run the bot
    // until it has handled the line.
    void Say(const QString& name, const QString& text) {
        ClientWindow& window = demo->client_window();
        window.name_box->setText(name);
        window.text_box->setText(text);
        QTest::mouseClick(window.say_button, Qt::LeftButton);
        Bot& bot = demo->session().bot();
        // The click must make the bot busy at once. Were it still idle, the wait below would
        // succeed immediately and the test would read the state before the line was handled.
        ASSERT_FALSE(bot.Idle());
        // Returns as soon as the bot is idle, and gives up after 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&bot] { return bot.Idle(); }, 10000));
    }
    std::string LastBotLine() {
        const auto& transcript = demo->session().client().transcript();
        // Walks from the newest line backwards, as people's own lines may follow the bot's. The
        // result is empty if the bot has not spoken.
        for (auto it = transcript.rbegin(); it != transcript.rend(); ++it) {
            if (it->sender == "InfoBot") return it->text;
        }
        return {};
    }

    std::filesystem::path dir;
    // Declared before the demo, which writes to it, so it is destroyed later.
    std::ostringstream log;
    std::unique_ptr<DesktopDemo> demo;
    bool finished = false;
};

TEST_F(DemoTest, UntickingTheHandleBoxClosesRegistrationOnly) {
    Form1& form = demo->form();
    EXPECT_EQ(LastBotLine(), "[info bot] - Loaded");
    ClickBox(form.Check[1]);
    Say("Bob", ".handle x");
    EXPECT_EQ(LastBotLine(), "Sorry but we are not accepting any new members at this time.");
    EXPECT_EQ(form.lst->model()->rowCount(), 0);
    // Other commands must still be answered: the box closes registration, not the bot.
    Say("Bob", ".help");
    EXPECT_NE(LastBotLine().find("Bob click here for list of commands"), std::string::npos)
        << LastBotLine();

    // Ticking the box again lets the same line through, so the refusal came from the box and not
    // from the name or handle.
    ClickBox(form.Check[1]);
    Say("Bob", ".handle x");
    ASSERT_EQ(form.lst->model()->rowCount(), 1);
    EXPECT_EQ(form.lst->model()->index(0, kHandle).data().toString(), "x");
    EXPECT_EQ(form.lst->model()->index(0, kSNs).data().toString(), "Bob,");
    Say("Bob", "hello");  // the counters are recounted at the start of each line
    EXPECT_EQ(form.lblSNs->text(), "1");
}

TEST_F(DemoTest, PeopleEnterAndLeaveThroughTheClientWindow) {
    ClientWindow& window = demo->client_window();
    window.name_box->setText("Carol");
    QTest::mouseClick(window.enter_button, Qt::LeftButton);
    demo->Settle();
    // One person is in the room at the start, so Carol makes two. Her name stays in the box, and
    // the leave button below uses it.
    EXPECT_EQ(window.people->count(), 2);
    QTest::mouseClick(window.leave_button, Qt::LeftButton);
    demo->Settle();
    EXPECT_EQ(window.people->count(), 1);
    EXPECT_TRUE(window.transcript->toPlainText().contains("OnlineHost: Carol has left the room."));
}

TEST_F(DemoTest, TheClientWindowDrawsTheRoomsLinksAndEachLineStartsPlain) {
    Say("Bob", ".help");
    Say("Bob", "<b>loud");
    Say("Bob", "quiet");
    QTextDocument* document = demo->client_window().transcript->document();
    const QStringList lines = document->toPlainText().split('\n');
    // Guards the index four lines from the end. Those lines are the request, the bot's reply, the
    // bold line and the plain one.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[lines.size() - 4], "Bob: .help");
    EXPECT_EQ(lines[lines.size() - 3], "InfoBot: [Bob click here for list of commands]");
    EXPECT_EQ(lines.back(), "Bob: quiet");
    // The look of each piece of a line: the sender bold, the link a link, the rest plain.
    const auto looks = [&](int from_end) {
        QStringList out;
        const QTextBlock block = document->findBlockByNumber(document->blockCount() - from_end);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            out << it.fragment().text() + (format.fontWeight() >= QFont::Bold ? "/b" : "") +
                       (format.isAnchor() ? "/a=" + format.anchorHref() : "");
        }
        return out;
    };
    // Only the words between the brackets carry the link. The brackets are plain pieces of their
    // own, and the target comes from the settings.
    EXPECT_EQ(looks(3), (QStringList{"InfoBot:/b", " [",
                                     "Bob click here for list of commands/a=" +
                                         QString::fromStdString(Settings().Get("commands_page")),
                                     "]"}));
    // The tag takes effect and is not shown. It is never closed, which is why the next line has to
    // prove that its bold does not carry over.
    EXPECT_EQ(looks(2), (QStringList{"Bob:/b", " ", "loud/b"}));
    // The blank and the word form one piece here because their format is the same, whereas the
    // bold word above split them.
    EXPECT_EQ(looks(1), (QStringList{"Bob:/b", " quiet"}));
}

TEST_F(DemoTest, SaveFromTheMenuWritesTheFilesAndKeepsTheRows) {
    Say("Bob", ".handle x");
    demo->form().mnuSave->trigger();
    EXPECT_TRUE(std::filesystem::exists(dir / "Records.txt"));
    ASSERT_EQ(demo->form().lst->model()->rowCount(), 1);
    EXPECT_EQ(demo->form().lst->model()->index(0, kHandle).data().toString(), "x");
}

TEST_F(DemoTest, SaveConfirmsItselfInTheTitleAndTheLogWithoutABox) {
    // A save must not open a message box, so any call to this hook fails the test instead of
    // showing one.
    demo->tell = [](const QString& text) { ADD_FAILURE() << "a box: " << text.toStdString(); };
    Say("Bob", ".handle x");
    // The plain title is checked first, so that the changed one below can only come from the save.
    EXPECT_EQ(demo->form().windowTitle(), "Form1");
    demo->form().mnuSave->trigger();
    EXPECT_EQ(demo->form().windowTitle(), "Form1 - saved");
    EXPECT_NE(log.str().find(" info: Save: the data files are saved\n"), std::string::npos)
        << log.str();
}

TEST_F(DemoTest, BothWindowsStartOnTheScreenWithTheInputBoxesFree) {
    // The part of the screen left free by panels and task bars, in the same global coordinates as
    // the frame rectangles below.
    const QRect screen = demo->form().screen()->availableGeometry();
    ClientWindow& client = demo->client_window();
    for (QWidget* window : {static_cast<QWidget*>(&demo->form()), static_cast<QWidget*>(&client)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        // The title bar on the screen: all of it when the window is no wider than the screen.
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(screen.contains(frame.topLeft()));
        // A window wider than the screen cannot show both upper corners, so then only the left one
        // is required.
        if (frame.width() <= screen.width()) {
            EXPECT_TRUE(screen.contains(frame.topRight()));
        }
    }
    for (QWidget* box :
         {static_cast<QWidget*>(client.name_box), static_cast<QWidget*>(client.text_box),
          static_cast<QWidget*>(client.say_button)}) {
        // A box knows its position only within its parent, so it is converted to screen
        // coordinates before it is compared with Form1's outer frame.
        const QRect on_screen(box->mapToGlobal(QPoint(0, 0)), box->size());
        EXPECT_FALSE(demo->form().frameGeometry().intersects(on_screen));
    }
}

TEST_F(DemoTest, ThePeopleCountSaysPersonForOne) {
    ClientWindow& window = demo->client_window();
    EXPECT_EQ(window.people_count->text(), "1 person here");
    window.name_box->setText("Carol");
    QTest::mouseClick(window.enter_button, Qt::LeftButton);
    demo->Settle();
    EXPECT_EQ(window.people_count->text(), "2 people here");
}

// Notes whether the data files were there when a window went off the screen.
class HideWatch final : public QObject {
public:
    explicit HideWatch(std::filesystem::path file) : file_(std::move(file)) {}
    // Empty until the first hide, so a test can tell "never hidden" from "hidden before the files
    // were written".
    std::optional<bool> saved_when_hidden;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the first hide counts. A later one, when the files exist, would otherwise replace
        // the answer.
        if (event->type() == QEvent::Hide && !saved_when_hidden) {
            saved_when_hidden = std::filesystem::exists(file_);
        }
        // Passes the event on, so watching does not alter how the window behaves.
        return QObject::eventFilter(watched, event);
    }

private:
    std::filesystem::path file_;
};

TEST_F(DemoTest, ClosingTheWindowShutsTheBotDown) {
    HideWatch watch(dir / "Records.txt");
    demo->form().installEventFilter(&watch);
    // By the time this returns, the whole shutdown has run: hiding, the farewell line and saving.
    // The checks below therefore need no waiting.
    demo->form().close();
    EXPECT_FALSE(demo->form().isVisible());
    // Stops the test if the window was never hidden, since the value is read on the next line.
    ASSERT_TRUE(watch.saved_when_hidden.has_value());
    EXPECT_FALSE(*watch.saved_when_hidden) << "hidden at once, saved after";
    demo->form().removeEventFilter(&watch);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(demo->finished());
    EXPECT_EQ(LastBotLine(), "[info bot] - UnLoaded");
    EXPECT_TRUE(std::filesystem::exists(dir / "Records.txt"));
}

TEST_F(DemoTest, ClosingTheRoomWindowEndsTheProgramAsClosingForm1Does) {
    // Form1 is never left without its room: closing the room's window shuts the bot down.
    Say("Bob", ".handle x");
    demo->client_window().close();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(demo->finished());
    EXPECT_FALSE(demo->form().isVisible());
    EXPECT_FALSE(demo->client_window().isVisible());
    EXPECT_EQ(LastBotLine(), "[info bot] - UnLoaded");
    // The handle registered above is in the file, so closing by this window also saves the
    // members.
    EXPECT_NE(test_support::ReadBytes(dir / "Records.txt").find("x"), std::string::npos);
}

// With the bot pausing a second after each reply, as it does by default.
class PacedDemoTest : public DemoTest {
protected:
    int Pace() const override { return 1; }
};

TEST_F(PacedDemoTest, TheWindowAnswersWhileTheBotWaits) {
    Form1& form = demo->form();
    BotState& state = demo->session().bot().state();
    state.List2.Assign({"a", "b"});
    // The entries were put straight into the state, so the view must be refreshed before its row 0
    // can be clicked.
    form.Refresh();
    bool busy_at_click = false;
    std::size_t quotes_at_click = 0;
    // Set before Say, which then waits in the event loop. After 300 ms the timer fires inside that
    // wait, within the bot's one-second pause, and clicks as a user would.
    QTimer::singleShot(300, [&] {
        busy_at_click = demo->session().bot().intake().busy();
        ClickBox(form.Check[2]);
        DoubleClick(form.List2, 0);
        // Read right after the double-click, to show that the list was still whole at that moment.
        quotes_at_click = state.List2.size();
    });
    Say("Bob", ".help");
    // Proves that the clicks really fell into the pause. Without it the test could pass with the
    // bot already idle.
    EXPECT_TRUE(busy_at_click);
    // A switch takes effect at once even while the bot is busy, unlike the removal of an entry.
    EXPECT_TRUE(state.Check(2));
    // The removal waits until the line is done, then happens.
    EXPECT_EQ(quotes_at_click, 2u);
    // Say returns once the bot is idle, which may be just before the postponed removal runs, so
    // the test allows it up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&state] { return state.List2.size() == 1; }, 2000));
    EXPECT_EQ(Entries(state.List2), (std::vector<std::string>{"b"}));
}

}  // namespace
}  // namespace infobot::gui
