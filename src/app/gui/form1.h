#pragma once

// The bot's window `Form1`: a view of BotState (the member table, the banned and quotes
// lists, the counters and the command switches) and the few ways to edit it by hand.

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/gui/state_models.h"
#include "bot/bot_state.h"
#include "form1/event_gate.h"
#include "form1/form1_model.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QAction;
class QTreeView;

namespace infobot::gui {

class Form1 final : public QWidget {
public:
    // Asks for one value of the record editor; returns the answer, or nullopt on cancel.
    using Prompt = std::function<std::optional<QString>(const QString& prompt, const QString& title,
                                                        const QString& value)>;

    explicit Form1(BotState& state, QWidget* parent = nullptr);
    // Cuts the children's connections to this first: the base destructor hides them, and
    // the signals that raises (a scroll bar's, for one) must not reach a half-destroyed window.
    ~Form1() override;

    // Shows the state as it is now.
    void Refresh();

    // The record editor for the row at position row (from 0).
    void EditRecord(std::size_t row);
    // Tells, in the title for a few seconds, that Save wrote the files (or did not).
    void NoteSave(bool saved);

    // Replaces the modal input box of the record editor (tests answer without a dialog).
    void SetPrompt(Prompt prompt) { prompt_ = std::move(prompt); }

    std::function<void()> on_save;   // "Save" was chosen
    std::function<void()> on_edit;   // a member row or a list entry was changed by hand
    std::function<void()> on_close;  // closing was asked for; unset: the window just closes
    // The operator's log (a line with its level's tag), for what an edit changed on its own.
    std::function<void(std::string_view)> log;
    // Actions that change the state wait here while the bot is inside a chat line.
    form1::EventGate events;

    // The controls, named as the bot's window names them.
    QTreeView* lst = nullptr;
    QListView* List1 = nullptr;  // banned
    QListView* List2 = nullptr;  // quotes
    QLabel* lblSNs = nullptr;
    QLabel* lblAIMs = nullptr;
    QLabel* lblVoiced = nullptr;
    QLabel* lblOp = nullptr;
    QLabel* lblEnter = nullptr;
    QGroupBox* Frame1 = nullptr;
    std::array<QCheckBox*, kSwitchCount + 1> Check{};  // Check[1] to Check[21]
    QLineEdit* Text1 = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuSave = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fits the window's layout to the font at hand.
    form1::Layout LayOut() const;
    void BuildCounters(const form1::Layout& layout);
    void BuildSwitches(const form1::Layout& layout);
    void BuildLists(const form1::Layout& layout);
    // Widens the member table's columns to the cells of rows first to last, so a cell on
    // screen is not cut while there is room.
    void WidenColumns(int first, int last);
    // Background mouse handling: drag with the left button, the "File" menu with any other.
    bool BackgroundPress(Qt::MouseButton button, const QPoint& global);
    bool BackgroundMove(const QPoint& global);
    std::optional<QString> AskWithDialog(const QString& prompt, const QString& title,
                                         const QString& value);

    BotState& state_;
    MemberTableModel members_;
    SortedListModel banned_;
    SortedListModel quotes_;
    Prompt prompt_;
    std::optional<QPoint> drag_offset_;  // set while dragging by hand
    QTimer note_timer_;                  // puts the caption back after NoteSave
};

}  // namespace infobot::gui
