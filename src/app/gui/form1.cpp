/*
 * Builds the bot's window over a BotState and keeps the two in step. The constructor creates the
 * controls and connects them, and Refresh then copies the state into the models, counters and
 * check boxes; it has to be called again after the state changes. Double clicks and "Save" go the
 * other way: they pass through the events gate, change the state or call the owner's callbacks,
 * and end in Refresh. Ticking a switch writes to the state directly. The remaining code moves the
 * window by its background, pops up the menu and hands closing to the owner.
 */
#include "app/gui/form1.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace infobot::gui {
namespace {

// The length is passed along because a string_view need not end in a zero byte. The bytes are read
// as UTF-8, which is also what toStdString writes in EditRecord, so text survives the round trip.
QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect ToQRect(const form1::Rect& r) { return {r.left, r.top, r.width, r.height}; }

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
    // When the rows end above the bottom edge there is no index there. Three rows in a tall view
    // give {0, kPastTheEnd}, so a caller that loops over the range must clamp it to the table
    // first, as WidenColumns does.
    const QModelIndex bottom = view->indexAt(area.bottomLeft());
    return {top.row(), bottom.isValid() ? bottom.row() : kPastTheEnd};
}

}  // namespace

// The state is held by reference and must outlive the window. The default prompt_ opens a modal
// dialog; SetPrompt can replace it later.
Form1::Form1(BotState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      state_(state),
      members_(state.lst.rows(), this),
      banned_(state.List1, this),
      quotes_(state.List2, this),
      prompt_([this](const QString& prompt, const QString& title, const QString& value) {
          return AskWithDialog(prompt, title, value);
      }) {
    setObjectName(ToQString(form1::kCaption));
    setWindowTitle(ToQString(form1::kCaption));
    note_timer_.setSingleShot(true);
    connect(&note_timer_, &QTimer::timeout, this,
            [this] { setWindowTitle(ToQString(form1::kCaption)); });
    const form1::Layout layout = LayOut();
    setFixedSize(layout.width, layout.height);

    lst = new QTreeView(this);
    lst->setObjectName("lst");
    lst->setGeometry(ToQRect(layout.member_table));
    lst->setModel(&members_);
    lst->setRootIsDecorated(false);
    lst->setUniformRowHeights(true);
    lst->setAllColumnsShowFocus(true);
    lst->setSelectionBehavior(QAbstractItemView::SelectRows);
    lst->setSelectionMode(QAbstractItemView::SingleSelection);
    lst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lst->header()->setStretchLastSection(false);
    lst->header()->setDefaultSectionSize(72);
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        // A column starts at 72 pixels and grows only if its title needs more: a title that needs
        // 90 gets 90, one that needs 50 stays at 72.
        const int wanted = lst->header()->sectionSizeHint(static_cast<int>(c));
        if (wanted > lst->header()->sectionSize(static_cast<int>(c))) {
            lst->header()->resizeSection(static_cast<int>(c), wanted);
        }
    }
    // Rows scrolled into view get room for their cells too.
    connect(lst->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const auto [first, last] = RowsOnScreen(lst);
        WidenColumns(first, last);
    });
    connect(lst, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The model index is good only for the moment of the click, since rows may move before the
        // gate runs the action. So the row number, handle and SNs are copied now, and FindRowAgain
        // looks the record up from them when the action runs; without a match nothing is edited.
        const auto row = static_cast<std::size_t>(index.row());
        if (row >= state_.lst.size()) return;
        const std::string handle = state_.lst[row][kHandle];
        const std::string sns = state_.lst[row][kSNs];
        events.Run([this, row, handle, sns] {
            if (const auto at = form1::FindRowAgain(state_.lst.rows(), row, handle, sns)) {
                EditRecord(*at);
            }
        });
    });

    // These three must run before the Refresh at the end of the constructor, which uses the
    // labels, check boxes and list views without testing them for null.
    BuildCounters(layout);
    BuildSwitches(layout);
    BuildLists(layout);

    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Text1->hide();

    mnuFile = new QMenu(ToQString(form1::kMenuCaption), this);
    mnuFile->setObjectName("mnuFile");
    mnuSave = mnuFile->addAction(ToQString(form1::kSaveCaption));
    mnuSave->setObjectName("mnuSave");
    connect(mnuSave, &QAction::triggered, this, [this] {
        events.Run([this] {
            if (on_save) on_save();
            Refresh();
        });
    });

    Refresh();
}

form1::Layout Form1::LayOut() const {
    const QFontMetrics metrics(font());
    form1::Metrics m;
    // Qt lays out in its own device-independent pixels, 96 to the inch; it scales them and
    // the font to the screen itself.
    m.dpi = 96;
    // The font metrics are captured by value, so the function does not depend on the local
    // variable.
    m.text_width = [metrics](std::string_view text) {
        return metrics.horizontalAdvance(ToQString(text));
    };
    m.line_height = metrics.height();
    m.check_box = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                  style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 4;
    m.frame_top = metrics.height() + 4;
    return form1::LayOut(m);
}

void Form1::BuildCounters(const form1::Layout& layout) {
    // The entries stand in the order of form1::kCounters, as each label is stored through the
    // pointer at the same index. A counter added there needs its label here at the same place, or
    // the label would be written through a null pointer.
    const std::array<QLabel**, form1::kCounters.size()> values = {&lblSNs, &lblAIMs, &lblVoiced,
                                                                  &lblOp, &lblEnter};
    for (std::size_t i = 0; i < form1::kCounters.size(); ++i) {
        const form1::Counter& counter = form1::kCounters[i];
        auto* caption = new QLabel(ToQString(counter.caption), this);
        caption->setGeometry(ToQRect(layout.counter_captions[i]));
        KeepMouseOff(caption);
        QLabel* value = new QLabel(this);
        value->setObjectName(ToQString(counter.name));
        value->setGeometry(ToQRect(layout.counter_values[i]));
        KeepMouseOff(value);
        *values[i] = value;
    }
}

void Form1::BuildSwitches(const form1::Layout& layout) {
    Frame1 = new QGroupBox(ToQString(form1::kFrameCaption), this);
    Frame1->setObjectName("Frame1");
    Frame1->setGeometry(ToQRect(layout.frame));
    // The frame covers part of the background and receives its own mouse events; the filter lets
    // the window be dragged and the menu opened from there too.
    Frame1->installEventFilter(this);
    // Switches count from 1, so Check[0] stays null and loops over Check must start at 1.
    for (int n = 1; n <= kSwitchCount; ++n) {
        const auto index = static_cast<std::size_t>(n);
        auto* box = new QCheckBox(ToQString(kSwitches[index].caption), Frame1);
        box->setObjectName(QString("Check%1").arg(n));
        box->setToolTip(ToQString(form1::SwitchTip(n)));
        box->setGeometry(ToQRect(layout.checks[index]));
        KeepMouseOff(box);
        // The box gets its value before toggled is connected, so building the window writes
        // nothing back to the state.
        box->setChecked(state_.Check(n));
        connect(box, &QCheckBox::toggled, this,
                [this, n](bool ticked) { state_.SetCheck(n, ticked); });
        Check[index] = box;
    }
}

void Form1::BuildLists(const form1::Layout& layout) {
    // Views, models and form1::kListBoxes run in parallel. Each model must show the same list that
    // box.list names, because a double click uses the view's row as the position in that list.
    const std::array<QListView**, form1::kListBoxes.size()> views = {&List2, &List1};
    const std::array<SortedListModel*, form1::kListBoxes.size()> models = {&quotes_, &banned_};
    for (std::size_t i = 0; i < form1::kListBoxes.size(); ++i) {
        const form1::ListBox& box = form1::kListBoxes[i];
        SortedList& list = state_.*box.list;
        auto* label = new QLabel(ToQString(box.caption), this);
        label->setGeometry(ToQRect(layout.list_captions[i]));
        KeepMouseOff(label);
        auto* view = new QListView(this);
        view->setObjectName(ToQString(box.name));
        view->setGeometry(ToQRect(layout.lists[i]));
        view->setModel(models[i]);
        view->setUniformItemSizes(true);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this, &list](const QModelIndex& index) {
                    const auto position = static_cast<std::size_t>(index.row());
                    if (position >= list.size()) return;
                    // The entry's text is copied with its position, so that RemoveEntry can check
                    // both against the list as it is when the gate runs the action. If it removes
                    // nothing, on_edit is not called.
                    events.Run([this, &list, position, text = list[position]] {
                        if (!form1::RemoveEntry(list, position, text)) return;
                        if (on_edit) on_edit();
                        Refresh();
                    });
                });
        *views[i] = view;
    }
}

// The lambdas were connected with this as their context, which is why disconnect(this) cuts them.
// The search is recursive and so reaches the boxes inside Frame1 and the views' scroll bars.
Form1::~Form1() {
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

// The models are synced before the views are asked which rows are on screen, since the answer
// depends on the rows the models report.
void Form1::Refresh() {
    members_.Sync();
    banned_.Sync();
    quotes_.Sync();
    // Rows off screen are read afresh when scrolled to; announcing every row would cost
    // each chat line a walk over the whole table.
    const auto [member_first, member_last] = RowsOnScreen(lst);
    members_.Shown(member_first, member_last);
    WidenColumns(member_first, member_last);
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
        // Without the blocker, setChecked would emit toggled and write the value just read back
        // into the state.
        const QSignalBlocker quiet(box);
        box->setChecked(state_.Check(n));
    }
}

void Form1::WidenColumns(int first, int last) {
    // A screenful at most, whatever the view says: a refresh must not walk the table.
    constexpr int kMostRows = 64;
    // Wider than this, a column would push the others out of sight: such a cell is cut, and
    // the record editor shows it whole.
    constexpr int kWidest = 420;
    const int rows = static_cast<int>(state_.lst.size());
    // With first 10, last past the end and 200 rows, last becomes 74. An empty table gives last
    // -1, which the next line turns away.
    last = std::min({last, rows - 1, first + kMostRows});
    if (first < 0 || first > last) return;
    const QFontMetrics metrics(lst->font());
    const int padding = 2 * lst->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 10;
    QHeaderView* header = lst->header();
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        // Starting from the present width means a column never shrinks here, so columns do not
        // jump about while scrolling.
        int wanted = header->sectionSize(static_cast<int>(c));
        for (int row = first; row <= last; ++row) {
            const std::string& cell = state_.lst[static_cast<std::size_t>(row)].cells[c];
            if (cell.empty()) continue;
            wanted = std::max(wanted, metrics.horizontalAdvance(ToQString(cell)) + padding);
        }
        // The cap is kWidest or the present width, whichever is larger. A cell needing 600 takes a
        // 72 pixel column to 420, while a column already dragged to 500 stays at 500.
        wanted = std::min(wanted, std::max(kWidest, header->sectionSize(static_cast<int>(c))));
        if (wanted > header->sectionSize(static_cast<int>(c))) {
            header->resizeSection(static_cast<int>(c), wanted);
        }
    }
}

void Form1::EditRecord(std::size_t row) {
    const bool edited = form1::EditRecord(
        state_.lst, row,
        [this](const form1::Question& question,
               const std::string& value) -> std::optional<std::string> {
            auto answer =
                prompt_(ToQString(question.prompt), ToQString(question.title), ToQString(value));
            // Cancel is passed on as nullopt, which keeps it apart from an empty answer.
            if (!answer) return std::nullopt;
            return answer->toStdString();
        },
        log);
    if (!edited) return;
    if (on_edit) on_edit();
    Refresh();
}

std::optional<QString> Form1::AskWithDialog(const QString& prompt, const QString& title,
                                            const QString& value) {
    bool ok = false;
    // getText runs its own event loop until the dialog closes, so timers go on firing meanwhile.
    QString answer = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, value, &ok);
    if (!ok) return std::nullopt;
    return answer;
}

// The result is true for either kind of press, and eventFilter returns it to tell Qt that the
// event is used up.
bool Form1::BackgroundPress(Qt::MouseButton button, const QPoint& global) {
    if (button != Qt::LeftButton) {
        // popup returns at once, where exec would hold the caller until the menu closes.
        mnuFile->popup(global);
        return true;
    }
    // The native window exists only once it has been created, hence the null test. When the system
    // takes over the move, drag_offset_ stays empty and BackgroundMove does nothing.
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

void Form1::NoteSave(bool saved) {
    // A word in the title for a moment: the person sees the save happened, nothing to click.
    setWindowTitle(ToQString(saved ? form1::kSavedNote : form1::kNotSavedNote));
    // Starting a running timer restarts it, so a second save shows its note for the full time.
    note_timer_.start(form1::kNoteMilliseconds);
}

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
    // Returning true below keeps the event from the frame and so from its parent; otherwise a
    // press could reach mousePressEvent as well and be handled twice.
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
