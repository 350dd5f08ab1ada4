#include "app/gui/form1.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace infobot::gui {
namespace {

// The window is laid out in twips; a pixel is 15 twips at the usual 96 dots an inch.
constexpr int Px(int twips) { return twips / 15; }
QRect TwipRect(int left, int top, int width, int height) {
    return {Px(left), Px(top), Px(width), Px(height)};
}

// The check boxes of the "Commands" frame, by column, top to bottom.
constexpr std::array<std::array<int, 7>, 3> kSwitchColumns = {{
    {1, 2, 4, 5, 6, 7, 3},
    {8, 9, 10, 15, 12, 13, 14},
    {11, 16, 17, 18, 19, 20, 21},
}};

// Prompt and title of each record editor question, in column order.
struct Question {
    const char* prompt;
    const char* title;
};
constexpr std::array<Question, kColumnCount> kQuestions = {{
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

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void SetTextIfChanged(QLabel* label, const std::string& text) {
    const QString shown = ToQString(text);
    if (label->text() != shown) label->setText(shown);
}

// A press on a label or on a check box beside its caption is that control's own, not the
// background's: it neither drags the window nor opens the "File" menu.
void KeepMouseOff(QWidget* control) { control->setAttribute(Qt::WA_NoMousePropagation); }

// Returns the first and last row that view has on screen (last may be past the end).
std::pair<int, int> RowsOnScreen(const QAbstractItemView* view) {
    constexpr int kPastTheEnd = std::numeric_limits<int>::max();
    const QRect area = view->viewport()->rect();
    const QModelIndex top = view->indexAt(area.topLeft());
    // No row under the top corner although there are rows: take them all, to be safe.
    if (!top.isValid()) return {0, kPastTheEnd};
    const QModelIndex bottom = view->indexAt(area.bottomLeft());
    return {top.row(), bottom.isValid() ? bottom.row() : kPastTheEnd};
}

// Finds a member row again after chat may have moved it: at hint when it still has the
// handle and SN list, else the first row that has both.
std::optional<std::size_t> Relocate(const MemberTable& table, std::size_t hint,
                                    const std::string& handle, const std::string& sns) {
    const auto same = [&](const MemberRow& row) {
        return row[kHandle] == handle && row[kSNs] == sns;
    };
    if (hint < table.size() && same(table[hint])) return hint;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (same(table[i])) return i;
    }
    return std::nullopt;
}

// The same for a list entry.
std::optional<std::size_t> Relocate(const SortedList& list, std::size_t hint,
                                    const std::string& text) {
    if (hint < list.size() && list[hint] == text) return hint;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text) return i;
    }
    return std::nullopt;
}

}  // namespace

Form1::Form1(BotState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      state_(state),
      members_(state.lst, this),
      banned_(state.List1, this),
      quotes_(state.List2, this),
      prompt_([this](const QString& prompt, const QString& title, const QString& value) {
          return AskWithDialog(prompt, title, value);
      }) {
    setObjectName("Form1");
    setWindowTitle("Form1");
    setFixedSize(Px(9765), Px(5025));
    // The small type of the classic dialog font, so the captions fit the fixed layout.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    lst = new QTreeView(this);
    lst->setObjectName("lst");
    lst->setGeometry(TwipRect(120, 120, 9615, 2535));
    lst->setModel(&members_);
    lst->setRootIsDecorated(false);
    lst->setUniformRowHeights(true);
    lst->setAllColumnsShowFocus(true);
    lst->setSelectionBehavior(QAbstractItemView::SelectRows);
    lst->setSelectionMode(QAbstractItemView::SingleSelection);
    lst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lst->header()->setStretchLastSection(false);
    lst->header()->setDefaultSectionSize(72);
    connect(lst, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const auto row = static_cast<std::size_t>(index.row());
        if (row >= state_.lst.size()) return;
        const std::string handle = state_.lst[row][kHandle];
        const std::string sns = state_.lst[row][kSNs];
        Defer([this, row, handle, sns] {
            if (const auto at = Relocate(state_.lst, row, handle, sns)) EditRecord(*at);
        });
    });

    BuildCounters();
    BuildSwitches();
    BuildLists();

    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Text1->hide();

    mnuFile = new QMenu("File", this);
    mnuFile->setObjectName("mnuFile");
    mnuSave = mnuFile->addAction("Save");
    mnuSave->setObjectName("mnuSave");
    connect(mnuSave, &QAction::triggered, this, [this] {
        Defer([this] {
            if (on_save) on_save();
            Refresh();
        });
    });

    Refresh();
}

void Form1::BuildCounters() {
    struct Counter {
        const char* caption;
        QLabel** value;
        const char* name;
        int top;
    };
    const Counter counters[] = {
        {"SN's: ", &lblSNs, "lblSNs", 2880},         {"AIM's:", &lblAIMs, "lblAIMs", 3240},
        {"Voiced:", &lblVoiced, "lblVoiced", 3600},  {"Oped:", &lblOp, "lblOp", 3960},
        {"RoomEnter:", &lblEnter, "lblEnter", 4320},
    };
    for (const Counter& counter : counters) {
        auto* caption = new QLabel(counter.caption, this);
        caption->setGeometry(TwipRect(120, counter.top, 960, 255));
        KeepMouseOff(caption);
        *counter.value = new QLabel(this);
        (*counter.value)->setObjectName(counter.name);
        (*counter.value)->setGeometry(TwipRect(1080, counter.top, 330, 255));
        KeepMouseOff(*counter.value);
    }
}

void Form1::BuildSwitches() {
    Frame1 = new QGroupBox("Commands", this);
    Frame1->setObjectName("Frame1");
    Frame1->setGeometry(TwipRect(1440, 2760, 3975, 2175));
    Frame1->installEventFilter(this);
    QFont narrow = font();
    narrow.setPixelSize(10);
    narrow.setStretch(QFont::Condensed);
    Frame1->setFont(narrow);
    // Three columns as wide as their longest caption, squeezed alike when the frame is
    // narrower than the captions in the font at hand; seven rows below the caption.
    constexpr int kTop = 16, kMargin = 4;
    const int row_height = (Frame1->height() - kTop - kMargin) / 7;
    std::array<int, 3> widths{};
    for (std::size_t column = 0; column < 3; ++column) {
        for (const int n : kSwitchColumns[column]) {
            const auto index = static_cast<std::size_t>(n);
            auto* box = new QCheckBox(ToQString(kSwitches[index].caption), Frame1);
            box->setObjectName(QString("Check%1").arg(n));
            box->setToolTip(box->text());
            KeepMouseOff(box);
            box->setChecked(state_.Check(n));
            connect(box, &QCheckBox::toggled, this,
                    [this, n](bool ticked) { state_.SetCheck(n, ticked); });
            widths[column] = std::max(widths[column], box->sizeHint().width());
            Check[index] = box;
        }
    }
    const int room = Frame1->width() - 2 * kMargin;
    const int needed = widths[0] + widths[1] + widths[2];
    int left = kMargin;
    for (std::size_t column = 0; column < 3; ++column) {
        const int width = needed > room ? widths[column] * room / needed : room / 3;
        int top = kTop;
        for (const int n : kSwitchColumns[column]) {
            Check[static_cast<std::size_t>(n)]->setGeometry(left, top, width, row_height);
            top += row_height;
        }
        left += width;
    }
}

void Form1::BuildLists() {
    const auto build = [this](QListView*& view, SortedListModel& model, SortedList& list,
                              const char* name, const char* caption, int left) {
        auto* label = new QLabel(caption, this);
        label->setGeometry(TwipRect(left, 2640, 2055, 240));
        KeepMouseOff(label);
        view = new QListView(this);
        view->setObjectName(name);
        view->setGeometry(TwipRect(left, 2880, 2055, 2010));
        view->setModel(&model);
        view->setUniformItemSizes(true);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this, &list](const QModelIndex& index) {
                    const auto position = static_cast<std::size_t>(index.row());
                    if (position >= list.size()) return;
                    Defer([this, &list, position, text = list[position]] {
                        if (const auto at = Relocate(list, position, text)) {
                            list.RemoveAt(*at);
                            if (on_edit) on_edit();
                            Refresh();
                        }
                    });
                });
    };
    build(List2, quotes_, state_.List2, "List2", "Quotes:", 5520);
    build(List1, banned_, state_.List1, "List1", "Banned:", 7680);
}

void Form1::Refresh() {
    members_.Sync();
    banned_.Sync();
    quotes_.Sync();
    // Rows off screen are read afresh when scrolled to; announcing every row would cost
    // each chat line a walk over the whole table.
    const auto [member_first, member_last] = RowsOnScreen(lst);
    members_.Shown(member_first, member_last);
    const auto [banned_first, banned_last] = RowsOnScreen(List1);
    banned_.Shown(banned_first, banned_last);
    const auto [quote_first, quote_last] = RowsOnScreen(List2);
    quotes_.Shown(quote_first, quote_last);
    SetTextIfChanged(lblSNs, state_.lblSNs);
    SetTextIfChanged(lblAIMs, state_.lblAIMs);
    SetTextIfChanged(lblVoiced, state_.lblVoiced);
    SetTextIfChanged(lblOp, state_.lblOp);
    SetTextIfChanged(lblEnter, state_.lblEnter);
    for (int n = 1; n <= kSwitchCount; ++n) {
        QCheckBox* box = Check[static_cast<std::size_t>(n)];
        if (box->isChecked() == state_.Check(n)) continue;
        const QSignalBlocker quiet(box);
        box->setChecked(state_.Check(n));
    }
}

void Form1::EditRecord(std::size_t row) {
    if (row >= state_.lst.size()) return;
    const MemberRow before = state_.lst[row];
    MemberRow answers = before;
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        // A cancelled prompt keeps the cell's value.
        if (auto answer =
                prompt_(kQuestions[c].prompt, kQuestions[c].title, ToQString(before.cells[c]))) {
            answers.cells[c] = answer->toStdString();
        }
    }
    // Chat may have been handled while the prompts were open: find the row again and write
    // only what was changed here, so changes made meanwhile by chat survive.
    const auto at = Relocate(state_.lst, row, before[kHandle], before[kSNs]);
    if (!at) return;
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        if (answers.cells[c] != before.cells[c]) {
            state_.lst.SetCell(*at, static_cast<Column>(c), answers.cells[c]);
        }
    }
    if (on_edit) on_edit();
    Refresh();
}

void Form1::RunDeferred() {
    std::vector<std::function<void()>> actions;
    actions.swap(deferred_);
    for (auto& action : actions) Defer(std::move(action));
}

void Form1::Defer(std::function<void()> action) {
    if (busy && busy()) {
        deferred_.push_back(std::move(action));
        return;
    }
    action();
}

std::optional<QString> Form1::AskWithDialog(const QString& prompt, const QString& title,
                                            const QString& value) {
    bool ok = false;
    QString answer = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, value, &ok);
    if (!ok) return std::nullopt;
    return answer;
}

bool Form1::BackgroundPress(Qt::MouseButton button, const QPoint& global) {
    if (button != Qt::LeftButton) {
        mnuFile->popup(global);
        return true;
    }
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return true;
    // No window manager to move it: follow the mouse ourselves.
    drag_offset_ = global - frameGeometry().topLeft();
    return true;
}

bool Form1::BackgroundMove(const QPoint& global) {
    if (!drag_offset_) return false;
    move(global - *drag_offset_);
    return true;
}

void Form1::mousePressEvent(QMouseEvent* event) {
    BackgroundPress(event->button(), event->globalPosition().toPoint());
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    BackgroundMove(event->globalPosition().toPoint());
}

void Form1::mouseReleaseEvent(QMouseEvent* /*event*/) { drag_offset_.reset(); }

void Form1::closeEvent(QCloseEvent* event) {
    if (!on_close) {
        event->accept();
        return;
    }
    // The owner runs the shut-down sequence and ends the program.
    event->ignore();
    on_close();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Frame1) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            return BackgroundPress(mouse->button(), mouse->globalPosition().toPoint());
        }
        case QEvent::MouseMove:
            return BackgroundMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        case QEvent::MouseButtonRelease:
            drag_offset_.reset();
            return true;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

}  // namespace infobot::gui
