#pragma once

// The bot's window `Form1` without a toolkit: its captions, the layout in twips (1/1440
// inch) and how it fits a font, the record editor's questions, and the window's actions on
// the state. The Qt window on Linux and the Win32 window on Windows both draw and act from
// this, so they cannot drift apart.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/bot_state.h"

namespace infobot::form1 {

inline constexpr std::string_view kCaption = "Form1";
inline constexpr std::string_view kFrameCaption = "Commands";
// What the window's title says for a few seconds after Save, instead of a message box.
inline constexpr std::string_view kSavedNote = "Form1 - saved";
inline constexpr std::string_view kNotSavedNote = "Form1 - NOT saved (see the log)";
inline constexpr int kNoteMilliseconds = 4000;
// What the log says after a save from the window (a failure's reason is logged already).
inline constexpr std::string_view kSavedLog = "Save: the data files are saved";

// The tooltip of switch n: its number as the setting switches= and the console's /tick
// take it (the boxes' order on the window is not the numbers' order).
std::string SwitchTip(int n);
inline constexpr std::string_view kMenuCaption = "File";
inline constexpr std::string_view kSaveCaption = "Save";

// A rectangle in twips, or in pixels once laid out.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const Rect&) const = default;
};

// The window's inner area and its controls, in twips.
inline constexpr int kWidthTwips = 9765;
inline constexpr int kHeightTwips = 5025;
inline constexpr Rect kMemberTableTwips{120, 120, 9615, 2535};
inline constexpr Rect kFrameTwips{1440, 2760, 3975, 2175};

// A counter label and the caption beside it.
struct Counter {
    std::string_view caption;
    std::string_view name;         // the label's name, `lblSNs` ...
    std::string BotState::*value;  // what it shows
    int top_twips;
};
inline constexpr int kCounterCaptionLeftTwips = 120;
inline constexpr int kCounterValueLeftTwips = 1080;
inline constexpr int kCounterValueWidthTwips = 330;
inline constexpr int kCounterHeightTwips = 255;
extern const std::array<Counter, 5> kCounters;

// One of the two list boxes and the caption above it.
struct ListBox {
    std::string_view caption;
    std::string_view name;  // `List1` or `List2`
    SortedList BotState::*list;
    int left_twips;
};
inline constexpr int kListCaptionTopTwips = 2640;
inline constexpr int kListCaptionHeightTwips = 240;
inline constexpr int kListTopTwips = 2880;
inline constexpr int kListWidthTwips = 2055;
inline constexpr int kListHeightTwips = 2010;
// The quotes list first (left), then the banned list.
extern const std::array<ListBox, 2> kListBoxes;

// The boxes of the "Commands" frame by column, top to bottom, as numbers n of `CheckN`.
inline constexpr std::size_t kSwitchRows = 7;
inline constexpr std::array<std::array<int, kSwitchRows>, 3> kSwitchColumns = {{
    {1, 2, 4, 5, 6, 7, 3},
    {8, 9, 10, 15, 12, 13, 14},
    {11, 16, 17, 18, 19, 20, 21},
}};

// One question of the record editor: the prompt and the title of its input box.
struct Question {
    std::string_view prompt;
    std::string_view title;
};
// The questions in column order, one per cell.
extern const std::array<Question, kColumnCount> kQuestions;

// Pixels for twips at dpi dots per inch, rounded to the nearest.
constexpr int ToPixels(int twips, int dpi) { return (twips * dpi + 720) / 1440; }

// What a toolkit tells the layout about its font and controls, in its own pixels.
struct Metrics {
    int dpi = 96;                                     // pixels per inch
    std::function<int(std::string_view)> text_width;  // a caption's width in the font
    int line_height = 13;                             // one line of text
    int check_box = 16;                               // a check box's box and the gap after it
    int frame_top = 16;                               // a frame's caption band
};

// Where every control goes, in pixels. The twips layout is kept as long as the font fits
// it; where a caption needs more room the control grows and what lies right of or below it
// moves along (and the window grows), so no caption is cut or runs into its neighbour.
struct Layout {
    int width = 0;  // the inner area
    int height = 0;
    Rect member_table;
    std::array<Rect, 5> counter_captions;  // in kCounters order
    std::array<Rect, 5> counter_values;
    Rect frame;
    std::array<Rect, kSwitchCount + 1> checks;  // checks[n] for `CheckN`, in the frame
    std::array<Rect, 2> list_captions;          // in kListBoxes order
    std::array<Rect, 2> lists;
};

Layout LayOut(const Metrics& metrics);

// The chat client's window as the placement sees it, outer frame included: its size, the
// least height at which it still shows all its boxes, and the boxes a person types in,
// relative to its top left corner at full height. A box marked from_bottom keeps its
// distance to the bottom edge when the window is shortened (the other boxes stay put).
struct TypingBox {
    Rect box;
    bool from_bottom = false;
};
struct ClientShape {
    int width = 0;
    int height = 0;
    int min_height = 0;  // above height or unset (0): the window is never shortened
    std::vector<TypingBox> typing_boxes;
};

// Where the two windows of the desktop start, outer frames included. Neither covers the
// other where the screen has room: side by side, else Form1 at the top right and the client
// at the bottom left below it, shortened as far as min_height if needed. Where no such
// place exists, the always-on-top Form1 covers none of the client's typing boxes: of the
// places with Form1 in a right corner and the client in the opposite left one, at its least
// or its full height, the first that leaves every typing box free and covers the least of
// the client wins (else the one covering the least of the typing boxes). Each title bar
// stays on the screen.
struct Placement {
    Rect form;
    Rect client;
};
Placement PlaceWindows(const Rect& screen, int form_width, int form_height,
                       const ClientShape& client, int gap);

// The typing boxes of a client placed at where, in the screen's coordinates, shortened or not
// from its shape's full height.
std::vector<Rect> TypingBoxesAt(const ClientShape& client, const Rect& where);

// Finds a member row again after chat may have moved it: at hint when it still has the
// handle and SN list, else the first row that has both.
std::optional<std::size_t> FindRowAgain(const MemberTable& table, std::size_t hint,
                                        const std::string& handle, const std::string& sns);

// The same for a list entry.
std::optional<std::size_t> FindEntryAgain(const SortedList& list, std::size_t hint,
                                          const std::string& text);

// Double-click on a list: removes the entry that showed text at position, wherever chat has
// moved it meanwhile. Returns false when it is gone.
bool RemoveEntry(SortedList& list, std::size_t position, const std::string& text);

// Asks one question of the record editor, showing value as the default answer; returns the
// answer, or nullopt when the person cancelled.
using Ask =
    std::function<std::optional<std::string>(const Question& question, const std::string& value)>;

// The record editor for the row at position row: asks the 14 questions in order and stores
// the answers as typed. A cancelled question keeps its cell. Chat may run while the input
// boxes are open, so the row is found again afterwards and only the cells changed here are
// written: changes made meanwhile by chat survive. A message longer than a slot holds is
// cut (kMaxSlotCharacters), and log is told a warning line (with its level's tag) for each.
// Returns false when the row is gone.
bool EditRecord(MemberList& lst, std::size_t row, const Ask& ask,
                const std::function<void(std::string_view)>& log = nullptr);

// Writes back an edit of a row that was shown as shown at position row: the row is found
// again (chat may have moved it since) and only the cells where answers differ from shown
// are written, so changes made meanwhile by chat to other cells survive. A changed message
// longer than a slot holds is cut, its column added to cut. Returns false, writing nothing,
// when the row is gone.
bool WriteEdit(MemberList& lst, std::size_t row, const MemberRow& shown, MemberRow answers,
               std::vector<Column>* cut = nullptr);

// Closing the window: hides it at once (the save empties the table for a moment and can
// take a while), then runs the shut-down sequence; returns what the shut-down returned.
bool Close(const std::function<void()>& hide, const std::function<bool()>& shut_down);

}  // namespace infobot::form1
