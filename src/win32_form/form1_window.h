#pragma once

// The bot's window `Form1` on Windows, made of the system's own controls: the member table
// `lst` as a report-style list view, the sorted lists `List1` and `List2`, the counters,
// the "Commands" frame with `Check1` to `Check21`, the hidden `Text1` and the "File" menu
// that pops up on the background. It is a view of BotState, told of every change to the
// table and the lists through the state's observers, and the few ways to edit it by hand.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/bot_state.h"
#include "bot/state_observer.h"
#include "form1/event_gate.h"
#include "form1/form1_model.h"

struct HWND__;
struct HMENU__;
struct HFONT__;

namespace infobot::win32 {

using Window = HWND__*;

class Form1Window final : public StateObserver {
public:
    // Makes the window (hidden) and its controls, laid out at the system's DPI.
    explicit Form1Window(BotState& state);
    ~Form1Window() override;
    Form1Window(const Form1Window&) = delete;
    Form1Window& operator=(const Form1Window&) = delete;

    // Shows the window, always on top; left and top in screen pixels, or where the system
    // places new windows when left is unset.
    void Show(std::optional<int> left = std::nullopt, int top = 0);
    void Hide();

    // Shows the counters and the switches as they are now (the table and the lists follow
    // every change by themselves).
    void Refresh();

    // The record editor for the row at position row (from 0), with the modal input boxes.
    void EditRecord(std::size_t row);

    // Says in the title for a few seconds whether the save just made worked.
    void NoteSave(bool saved);

    std::function<void()> on_save;   // "Save" was chosen
    std::function<void()> on_edit;   // a member row or a list entry was changed by hand
    std::function<void()> on_close;  // closing was asked for; unset: the window just closes
    // The operator's log (a line with its level's tag), for what an edit changed on its own.
    std::function<void(std::string_view)> log;
    // Actions that change the state wait here while the bot is inside a chat line.
    form1::EventGate events;

    Window hwnd() const { return form_; }
    int dpi() const { return dpi_; }
    const form1::Layout& layout() const { return layout_; }

    // The controls, named as the bot's window names them.
    Window lst = nullptr;
    Window List1 = nullptr;  // banned
    Window List2 = nullptr;  // quotes
    Window lblSNs = nullptr;
    Window lblAIMs = nullptr;
    Window lblVoiced = nullptr;
    Window lblOp = nullptr;
    Window lblEnter = nullptr;
    std::array<Window, form1::kCounters.size()> counter_captions{};
    std::array<Window, form1::kListBoxes.size()> list_captions{};  // in kListBoxes order
    Window Frame1 = nullptr;
    std::array<Window, kSwitchCount + 1> Check{};  // Check[1] to Check[21]
    Window Text1 = nullptr;
    Window tips = nullptr;                   // each box's tooltip names its switch's number
    HMENU__* mnuFile = nullptr;              // the pop-up "File" menu; its one item is mnuSave
    HMENU__* menu() const { return menu_; }  // never shown: it holds mnuFile and its caption
    static constexpr unsigned kSaveCommand = 101;  // mnuSave's command

    // StateObserver: the table and the lists follow each change as it happens.
    void CellChanged(std::size_t row, Column column, const std::string& before) override;
    void RowAppended(std::size_t row) override;
    void RowErased(std::size_t row, const MemberRow& erased) override;
    void TableReplaced() override;
    void EntryAdded(ListId list, std::size_t position) override;
    void EntryRemoved(ListId list, std::size_t position, const std::string& erased) override;
    void ListCleared(ListId list) override;
    void DuplicatesRemoved(ListId list) override;
    void ListReplaced(ListId list) override;

    // Answers one message to the window (its window procedure passes them on).
    std::intptr_t OnMessage(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

private:
    void Build();
    Window Control(const wchar_t* window_class, const std::string& text, unsigned long style,
                   const form1::Rect& rect, int id, unsigned long ex_style = 0);
    void Command(int id, int code, Window control);
    std::intptr_t Notify(void* header);
    void BackgroundPress(bool left, int x, int y);
    void ListDoubleClick(SortedList& list, Window box);
    void MemberDoubleClick();
    void FillList(ListId list);
    // Lets a list box scroll sideways as far as text needs.
    void WidenList(Window box, const std::wstring& text);
    void CountRows();
    // Widens the member table's columns to the rows on screen, so a cell is not cut while
    // there is room.
    void WidenColumns();
    Window ListBoxOf(ListId list) const;
    const SortedList& ListOf(ListId list) const;

    BotState& state_;
    Window form_ = nullptr;
    HMENU__* menu_ = nullptr;
    HFONT__* font_ = nullptr;
    int dpi_ = 96;
    form1::Layout layout_;
    std::wstring cell_text_;  // the text handed to the list view for the cell it asked for
};

// The input box's prompt and its edit box, as dialog item identifiers.
inline constexpr int kInputPromptId = 100;
inline constexpr int kInputAnswerId = 101;

// Asks one question in a modal input box owned by owner: the prompt, an edit box holding
// value, OK and Cancel. Returns the answer, or nullopt when cancelled. An answer left as
// shown returns value itself, whatever the edit box could not show of it.
std::optional<std::string> InputBox(Window owner, const form1::Question& question,
                                    const std::string& value);

}  // namespace infobot::win32
