/*
 * Builds a topmost native window over a BotState and keeps the two in step. State changes to the
 * member table and the two lists arrive through the observer methods, while counters and check
 * boxes are caught up by Refresh. Input goes the other way: FormProcedure passes messages to
 * OnMessage, which hands them on to Command, Notify or BackgroundPress, and saves, removals and
 * record edits run through events.Run. The member table is virtual: the list view holds a row
 * count and asks for cell text through Notify as it draws, so CountRows must follow each change in
 * the number of rows.
 */
#include "win32_form/form1_window.h"

#include <algorithm>
#include <utility>

// windows.h (through wide_text.h) comes last, and before the headers that build on it.
// clang-format off
#include "win32_form/wide_text.h"
#include <commctrl.h>
#include <windowsx.h>
// clang-format on

namespace infobot::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"InfoBotForm1";
// Control identifiers: the check boxes are kFirstCheck + n.
constexpr int kMemberTableId = 10;
constexpr int kBannedId = 11;
constexpr int kQuotesId = 12;
constexpr int kText1Id = 13;
constexpr int kFirstCheck = 200;
// The timer that puts the caption back after NoteSave.
constexpr UINT_PTR kNoteTimer = 1;

// The buffer has one place more than the reported length, for the terminator, and is then cut to
// what was really copied: for "abc" it is 4 long, then 3.
std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Comparing first spares an unchanged label a repaint at each Refresh, which would show as
// flicker.
void SetTextIfChanged(HWND window, const std::string& text) {
    const std::wstring shown = Wide(text);
    if (TextOf(window) != shown) SetWindowTextW(window, shown.c_str());
}

// WM_NCCREATE brings the pointer given to CreateWindowExW, which is kept in the window's user data
// for later messages. Messages that come earlier, such as WM_GETMINMAXINFO, find no pointer and
// get default handling, as do those that come after the destructor has cleared it.
LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<Form1Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr || form->hwnd() != window) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return form->OnMessage(message, wparam, lparam);
}

void RegisterFormClass(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    // A class stays registered after its windows are gone, so a second Form1Window finds it here
    // and must not register it again.
    if (GetClassInfoExW(instance, kFormClass, &window_class)) return;
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = FormProcedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A class names a system colour by its index plus one, so that index 0 is not taken for "no
    // brush".
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    window_class.lpszClassName = kFormClass;
    RegisterClassExW(&window_class);
}

}  // namespace

// The order matters: Build comes before Add because the observer methods send to the controls it
// creates. Filling the lists and counting the rows then brings in what the state held before this
// window began to observe it.
Form1Window::Form1Window(BotState& state) : state_(state) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterFormClass(GetModuleHandleW(nullptr));
    Build();
    state_.observers.Add(this);
    FillList(ListId::kBanned);
    FillList(ListId::kQuotes);
    CountRows();
    Refresh();
}

// Leaves the observers first, so no state change reaches a window being torn down. Clearing the
// user data then sends the messages of DestroyWindow to default handling instead of to this
// half-destroyed object.
Form1Window::~Form1Window() {
    state_.observers.Remove(this);
    if (form_ != nullptr && IsWindow(form_)) {
        SetWindowLongPtrW(form_, GWLP_USERDATA, 0);
        DestroyWindow(form_);
    }
    // The menu is not attached to the window, so DestroyWindow does not free it. DestroyMenu takes
    // the popup mnuFile along with it.
    if (menu_ != nullptr) DestroyMenu(menu_);
    if (font_ != nullptr) DeleteObject(font_);
}

// Measures text first, lays out the whole form from that, then creates the window and its controls
// at the computed places. Measuring uses the screen's device context, since no window exists yet,
// with the same font that Control gives each control.
void Form1Window::Build() {
    HDC screen = GetDC(nullptr);
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    NONCLIENTMETRICSW nonclient{};
    nonclient.cbSize = sizeof nonclient;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof nonclient, &nonclient, 0)) {
        font_ = CreateFontIndirectW(&nonclient.lfMessageFont);
    }
    // A stock font serves when the system's message font can't be had. It is not stored in font_,
    // which the destructor deletes.
    HGDIOBJ font =
        font_ != nullptr ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT);
    const HGDIOBJ was = SelectObject(screen, font);
    TEXTMETRICW text_metrics{};
    GetTextMetricsW(screen, &text_metrics);
    form1::Metrics metrics;
    metrics.dpi = dpi_;
    // The lambda holds the screen context, so LayOut must run while that is still open and has the
    // font selected.
    metrics.text_width = [screen](std::string_view text) {
        const std::wstring wide = Wide(text);
        SIZE size{};
        GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &size);
        return static_cast<int>(size.cx);
    };
    metrics.line_height = text_metrics.tmHeight;
    // The box and the gap the button leaves between it and its caption.
    metrics.check_box = GetSystemMetrics(SM_CXMENUCHECK) + form1::ToPixels(90, dpi_);
    metrics.frame_top = text_metrics.tmHeight + form1::ToPixels(60, dpi_);
    layout_ = form1::LayOut(metrics);
    SelectObject(screen, was);
    ReleaseDC(nullptr, screen);

    constexpr DWORD kStyle =
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    // The layout gives the client area; this adds the border and title bar around it. FALSE means
    // no menu bar is counted, as the menu appears only as a popup.
    RECT outer{0, 0, layout_.width, layout_.height};
    AdjustWindowRectEx(&outer, kStyle, FALSE, WS_EX_TOPMOST);
    form_ = CreateWindowExW(WS_EX_TOPMOST, kFormClass, Wide(form1::kCaption).c_str(), kStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                            outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                            this);

    lst = Control(
        WC_LISTVIEWW, "",
        WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
        layout_.member_table, kMemberTableId, WS_EX_CLIENTEDGE);
    SendMessageW(lst, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    HDC dc = GetDC(lst);
    const HGDIOBJ before = SelectObject(dc, font);
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        std::wstring caption = Wide(kColumnCaptions[c]);
        SIZE size{};
        GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        // A column starts as wide as its caption plus padding, or at a fixed minimum if that is
        // wider. WidenColumns later widens it from here.
        column.cx = std::max(static_cast<int>(size.cx) + form1::ToPixels(240, dpi_),
                             form1::ToPixels(1080, dpi_));
        column.pszText = caption.data();
        column.iSubItem = static_cast<int>(c);
        SendMessageW(lst, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    }
    SelectObject(dc, before);
    ReleaseDC(lst, dc);

    // Switches count from 1, so index 0 stays unused, and switch 3 gets control identifier 203.
    for (int n = 1; n <= kSwitchCount; ++n) {
        const auto index = static_cast<std::size_t>(n);
        form1::Rect rect = layout_.checks[index];
        // The layout places the boxes relative to the frame, but they are children of the form, so
        // the frame's corner is added.
        rect.left += layout_.frame.left;
        rect.top += layout_.frame.top;
        Check[index] = Control(L"BUTTON", std::string(kSwitches[index].caption),
                               WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, rect, kFirstCheck + n);
    }

    tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form_,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
    for (int n = 1; n <= kSwitchCount; ++n) {
        std::wstring tip = Wide(form1::SwitchTip(n));
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The tool is identified by the check box's own handle, and the tooltip watches that box's
        // mouse messages itself, so none need relaying here.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = form_;
        tool.uId = reinterpret_cast<UINT_PTR>(Check[static_cast<std::size_t>(n)]);
        tool.lpszText = tip.data();
        SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }

    // The frame after its boxes, so it lies under them; transparent, so what lies under it
    // is drawn first (else its inside stays unpainted). It lets the mouse through to the
    // window, so a press on it is a press on the background.
    Frame1 = Control(L"BUTTON", std::string(form1::kFrameCaption), WS_VISIBLE | BS_GROUPBOX,
                     layout_.frame, 0, WS_EX_TRANSPARENT);

    // The order must match form1::kCounters, as position i ties a caption to its value label.
    // Refresh repeats the same order.
    const std::array<Window*, form1::kCounters.size()> values = {&lblSNs, &lblAIMs, &lblVoiced,
                                                                 &lblOp, &lblEnter};
    for (std::size_t i = 0; i < form1::kCounters.size(); ++i) {
        // SS_NOTIFY: a press on a label is the label's, not the background's.
        counter_captions[i] =
            Control(L"STATIC", std::string(form1::kCounters[i].caption),
                    WS_VISIBLE | SS_NOTIFY | SS_NOPREFIX, layout_.counter_captions[i], 0);
        *values[i] = Control(L"STATIC", "", WS_VISIBLE | SS_NOTIFY | SS_NOPREFIX,
                             layout_.counter_values[i], 0);
    }

    // List2 holds the quotes and List1 the banned entries; boxes and ids must keep the order of
    // form1::kListBoxes.
    const std::array<Window*, form1::kListBoxes.size()> boxes = {&List2, &List1};
    const std::array<int, form1::kListBoxes.size()> ids = {kQuotesId, kBannedId};
    for (std::size_t i = 0; i < form1::kListBoxes.size(); ++i) {
        list_captions[i] =
            Control(L"STATIC", std::string(form1::kListBoxes[i].caption),
                    WS_VISIBLE | SS_NOTIFY | SS_NOPREFIX, layout_.list_captions[i], 0);
        // Not LBS_SORT: the state keeps the order, and each entry goes where the state has it.
        // WS_HSCROLL: without it the list box keeps no horizontal extent, and a long quote is
        // cut with no way to read its end.
        *boxes[i] = Control(
            L"LISTBOX", "",
            WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
            layout_.lists[i], ids[i], WS_EX_CLIENTEDGE);
    }

    Text1 = Control(L"EDIT", "", ES_AUTOHSCROLL, {0, 0, 0, 0}, kText1Id);

    // Serves only as the owner of mnuFile, which BackgroundPress opens by itself.
    menu_ = CreateMenu();
    mnuFile = CreatePopupMenu();
    AppendMenuW(mnuFile, MF_STRING, kSaveCommand, Wide(form1::kSaveCaption).c_str());
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(mnuFile),
                Wide(form1::kMenuCaption).c_str());
}

// Creates a child of the form and gives it the form's font. Visibility is left to the caller's
// style, and for a child window the menu parameter carries the control identifier. WM_SETFONT does
// not hand over the font, so font_ must outlive the controls.
Window Form1Window::Control(const wchar_t* window_class, const std::string& text,
                            unsigned long style, const form1::Rect& rect, int id,
                            unsigned long ex_style) {
    HWND control = CreateWindowExW(ex_style, window_class, Wide(text).c_str(), WS_CHILD | style,
                                   rect.left, rect.top, rect.width, rect.height, form_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    HGDIOBJ font =
        font_ != nullptr ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// Without a left position the window stays where it is, and top is ignored too, because SWP_NOMOVE
// covers both. UpdateWindow paints at once instead of waiting for the message loop.
void Form1Window::Show(std::optional<int> left, int top) {
    UINT flags = SWP_NOSIZE | SWP_SHOWWINDOW;
    if (!left) flags |= SWP_NOMOVE;
    SetWindowPos(form_, HWND_TOPMOST, left.value_or(0), top, 0, 0, flags);
    UpdateWindow(form_);
}

void Form1Window::Hide() {
    ShowWindow(form_, SW_HIDE);
    // Let the windows below draw themselves now, before the save keeps the thread busy.
    MSG message;
    // The null handle takes paints for the windows of this thread, and the filter leaves clicks
    // and keys in the queue.
    while (PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

// Writes only what differs from the state. BM_SETCHECK raises no BN_CLICKED, so setting a box here
// does not come back through Command as if the person had clicked it.
void Form1Window::Refresh() {
    const std::array<Window, form1::kCounters.size()> values = {lblSNs, lblAIMs, lblVoiced, lblOp,
                                                                lblEnter};
    for (std::size_t i = 0; i < form1::kCounters.size(); ++i) {
        SetTextIfChanged(values[i], state_.*form1::kCounters[i].value);
    }
    for (int n = 1; n <= kSwitchCount; ++n) {
        HWND box = Check[static_cast<std::size_t>(n)];
        const bool ticked = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
        if (ticked != state_.Check(n)) {
            SendMessageW(box, BM_SETCHECK, state_.Check(n) ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    WidenColumns();
}

// Questions are put to the person through InputBox, owned by the form. When nothing was edited,
// neither on_edit nor Refresh runs; otherwise on_edit comes first, so that what it changes in the
// counters or switches is shown too.
void Form1Window::EditRecord(std::size_t row) {
    const bool edited = form1::EditRecord(
        state_.lst, row,
        [this](const form1::Question& question, const std::string& value) {
            return InputBox(form_, question, value);
        },
        log);
    if (!edited) return;
    if (on_edit) on_edit();
    Refresh();
}

void Form1Window::NoteSave(bool saved) {
    // A word in the title for a moment: the person sees the save happened, nothing to click.
    SetWindowTextW(form_, Wide(saved ? form1::kSavedNote : form1::kNotSavedNote).c_str());
    // Using the same timer identifier again restarts the wait, so a second save shortly after the
    // first keeps its note for the full time. The WM_TIMER case ends the timer, which would
    // otherwise repeat.
    SetTimer(form_, kNoteTimer, form1::kNoteMilliseconds, nullptr);
}

// Cases that return have handled the message; those that break fall through to the system's
// default handling.
std::intptr_t Form1Window::OnMessage(unsigned message, std::uintptr_t wparam,
                                     std::intptr_t lparam) {
    switch (message) {
        case WM_COMMAND:
            Command(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
            return 0;
        case WM_NOTIFY:
            return Notify(reinterpret_cast<void*>(lparam));
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            BackgroundPress(message == WM_LBUTTONDOWN, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
            // This message, unlike the other button presses, expects TRUE once handled.
            return message == WM_XBUTTONDOWN ? TRUE : 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // Labels, boxes and the frame on the window's own face colour.
            SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNFACE));
            // A system colour brush belongs to the system, so it is handed out without ever being
            // deleted.
            return reinterpret_cast<std::intptr_t>(GetSysColorBrush(COLOR_BTNFACE));
        case WM_TIMER:
            if (wparam != kNoteTimer) break;
            KillTimer(form_, kNoteTimer);
            SetWindowTextW(form_, Wide(form1::kCaption).c_str());
            return 0;
        case WM_CLOSE:
            // With on_close set, the window stays open unless that callback does something about
            // it.
            if (on_close) {
                on_close();
            } else {
                DestroyWindow(form_);
            }
            return 0;
        case WM_NCDESTROY:
            // The last message a window gets: its handle is dead afterwards, and a null form_
            // makes the destructor leave it alone.
            form_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(form_ != nullptr ? form_ : nullptr, message, wparam, lparam);
}

// Takes both WM_COMMAND from the controls and the choice from the popup menu, which
// BackgroundPress passes on with a null control.
void Form1Window::Command(int id, int code, Window control) {
    if (control == nullptr && id == static_cast<int>(kSaveCommand)) {
        events.Run([this] {
            if (on_save) on_save();
            Refresh();
        });
        return;
    }
    if (id > kFirstCheck && id <= kFirstCheck + kSwitchCount && code == BN_CLICKED) {
        // An automatic check box has already flipped when its click arrives, so the new state is
        // read from it: identifier 203 stores the tick of switch 3.
        state_.SetCheck(id - kFirstCheck, SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
        return;
    }
    // Notification codes are unique only within one kind of control, so the sender's handle is
    // checked as well.
    if (code == LBN_DBLCLK && (control == List1 || control == List2)) {
        ListDoubleClick(control == List1 ? state_.List1 : state_.List2, control);
    }
}

std::intptr_t Form1Window::Notify(void* header) {
    const auto* notice = static_cast<const NMHDR*>(header);
    if (notice->hwndFrom != lst) return 0;
    if (notice->code == LVN_GETDISPINFOW) {
        auto* info = static_cast<NMLVDISPINFOW*>(header);
        const auto row = static_cast<std::size_t>(info->item.iItem);
        const auto column = static_cast<std::size_t>(info->item.iSubItem);
        // Only text is supplied, and only where the list view gave a buffer with room for it.
        if ((info->item.mask & LVIF_TEXT) == 0 || info->item.cchTextMax <= 0) return 0;
        // A row or column outside the table yields an empty cell instead of a read past its end.
        cell_text_ = row < state_.lst.size() && column < kColumnCount
                         ? Wide(state_.lst[row].cells[column])
                         : std::wstring();
        // Copies at most cchTextMax characters, terminator included: with room for 260, a longer
        // cell is cut to 259.
        lstrcpynW(info->item.pszText, cell_text_.c_str(), info->item.cchTextMax);
        return 0;
    }
    if (notice->code == static_cast<UINT>(NM_DBLCLK)) MemberDoubleClick();
    return 0;
}

void Form1Window::BackgroundPress(bool left, int x, int y) {
    if (left) {
        // The system moves the window as if it were dragged by its title bar.
        ReleaseCapture();
        SendMessageW(form_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return;
    }
    POINT at{x, y};
    // The press comes in client coordinates, while the menu is placed in screen ones.
    ClientToScreen(form_, &at);
    // The menu closes when the person clicks elsewhere only if its owner is in front.
    SetForegroundWindow(form_);
    // TPM_RETURNCMD returns the chosen identifier instead of sending WM_COMMAND, so Command is
    // called by hand below. The result is 0 when the menu is dismissed.
    const BOOL chosen = TrackPopupMenu(mnuFile, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN,
                                       at.x, at.y, 0, form_, nullptr);
    // An empty message that lets the menu's closing finish; without it, the next opening may
    // vanish at once.
    PostMessageW(form_, WM_NULL, 0, 0);
    if (chosen == static_cast<BOOL>(kSaveCommand))
        Command(static_cast<int>(kSaveCommand), 0, nullptr);
}

// A position in the box is used directly as a position in the list, which holds because the
// observer methods apply each change to the box at the same place. No selection, or a position
// past the list's end, does nothing.
void Form1Window::ListDoubleClick(SortedList& list, Window box) {
    const LRESULT selected = SendMessageW(box, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR) return;
    const auto position = static_cast<std::size_t>(selected);
    if (position >= list.size()) return;
    // The text is copied along with the position, so RemoveEntry is told which entry was clicked
    // even if the list has changed by the time this runs. If it removes nothing, there is nothing
    // to report or redraw.
    events.Run([this, &list, position, text = list[position]] {
        if (!form1::RemoveEntry(list, position, text)) return;
        if (on_edit) on_edit();
        Refresh();
    });
}

void Form1Window::MemberDoubleClick() {
    // The search starts before the first row, and the table allows a single selection, so this
    // finds the selected row or gives -1.
    const LRESULT selected =
        SendMessageW(lst, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    if (selected < 0) return;
    const auto row = static_cast<std::size_t>(selected);
    if (row >= state_.lst.size()) return;
    // The handle and sns are copied now and the row is looked up again when the work runs, since
    // rows may have moved in between. If it is not found, no editor opens.
    events.Run([this, row, handle = state_.lst[row][kHandle], sns = state_.lst[row][kSNs]] {
        if (const auto at = form1::FindRowAgain(state_.lst.rows(), row, handle, sns))
            EditRecord(*at);
    });
}

// Must pair the same ListId with the same list as ListOf does, or changes would show in the wrong
// box.
Window Form1Window::ListBoxOf(ListId list) const { return list == ListId::kBanned ? List1 : List2; }

const SortedList& Form1Window::ListOf(ListId list) const {
    return list == ListId::kBanned ? state_.List1 : state_.List2;
}

// Rebuilds a box from the state. Drawing is off meanwhile, so a long list is not repainted for
// each entry; turning it on again repaints nothing by itself, hence the InvalidateRect at the end.
void Form1Window::FillList(ListId list) {
    HWND box = ListBoxOf(list);
    SendMessageW(box, WM_SETREDRAW, FALSE, 0);
    SendMessageW(box, LB_RESETCONTENT, 0, 0);
    // WidenList only ever widens, so the old range must be dropped here for a narrower list to get
    // a narrower one.
    SendMessageW(box, LB_SETHORIZONTALEXTENT, 0, 0);
    for (const std::string& entry : ListOf(list)) {
        const std::wstring text = Wide(entry);
        SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // The scroll range follows the widest of a screenful; wider ones widen it when added.
    const std::size_t shown = std::min<std::size_t>(ListOf(list).size(), 64);
    for (std::size_t i = 0; i < shown; ++i) WidenList(box, Wide(ListOf(list)[i]));
    SendMessageW(box, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(box, nullptr, TRUE);
}

void Form1Window::WidenList(Window box, const std::wstring& text) {
    HDC dc = GetDC(box);
    // A fresh device context has the default font, so the box's own must be selected or the widths
    // would be wrong.
    const HGDIOBJ before =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, before);
    ReleaseDC(box, dc);
    const auto wanted = static_cast<WPARAM>(size.cx + form1::ToPixels(120, dpi_));
    // With a range of 300, an entry wanting 250 changes nothing and one wanting 340 raises it to
    // 340.
    if (wanted > static_cast<WPARAM>(SendMessageW(box, LB_GETHORIZONTALEXTENT, 0, 0))) {
        SendMessageW(box, LB_SETHORIZONTALEXTENT, wanted, 0);
    }
}

void Form1Window::CountRows() {
    // The flag keeps the scroll position, so the table does not jump under the person when a row
    // comes or goes.
    SendMessageW(lst, LVM_SETITEMCOUNT, state_.lst.size(), LVSICF_NOSCROLL);
}

void Form1Window::WidenColumns() {
    // A screenful at most: a refresh must not walk the table.
    constexpr int kMostRows = 64;
    const int rows = static_cast<int>(state_.lst.size());
    const int first = static_cast<int>(SendMessageW(lst, LVM_GETTOPINDEX, 0, 0));
    const int page = static_cast<int>(SendMessageW(lst, LVM_GETCOUNTPERPAGE, 0, 0));
    // LVM_GETCOUNTPERPAGE counts whole rows, so first + page also takes in a row partly visible at
    // the bottom. With first 10, page 20 and 100 rows, last is 30; with 15 rows it is 14. An empty
    // table gives -1, and the next line returns.
    const int last = std::min({first + std::max(page, 1), rows - 1, first + kMostRows});
    if (first < 0 || first > last) return;
    // Wider than this, a column would push the others out of sight; the record editor shows
    // such a cell whole.
    const int widest = form1::ToPixels(6300, dpi_);
    const int padding = form1::ToPixels(240, dpi_);
    HDC dc = GetDC(lst);
    const HGDIOBJ before =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(lst, WM_GETFONT, 0, 0)));
    for (std::size_t c = 0; c < kColumnCount; ++c) {
        const int now = static_cast<int>(SendMessageW(lst, LVM_GETCOLUMNWIDTH, c, 0));
        int wanted = now;
        for (int row = first; row <= last; ++row) {
            const std::string& cell = state_.lst[static_cast<std::size_t>(row)].cells[c];
            if (cell.empty()) continue;
            const std::wstring wide = Wide(cell);
            SIZE size{};
            GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
            wanted = std::max(wanted, static_cast<int>(size.cx) + padding);
        }
        // The limit holds back growth but does not narrow a column already past it. With widest at
        // 420, a column of 100 wanting 900 gets 420, while one dragged to 500 stays at 500.
        wanted = std::min(wanted, std::max(widest, now));
        if (wanted > now) SendMessageW(lst, LVM_SETCOLUMNWIDTH, c, wanted);
    }
    SelectObject(dc, before);
    ReleaseDC(lst, dc);
}

void Form1Window::CellChanged(std::size_t row, Column /*column*/, const std::string& /*before*/) {
    // Redrawing makes the list view ask Notify for the new text. The column is not widened until
    // the next Refresh.
    SendMessageW(lst, LVM_REDRAWITEMS, row, static_cast<LPARAM>(row));
}

void Form1Window::RowAppended(std::size_t /*row*/) { CountRows(); }

void Form1Window::RowErased(std::size_t /*row*/, const MemberRow& /*erased*/) {
    CountRows();
    // The rows below the erased one have moved up, so the table is redrawn as a whole, not just
    // one row.
    InvalidateRect(lst, nullptr, FALSE);
}

void Form1Window::TableReplaced() {
    CountRows();
    InvalidateRect(lst, nullptr, FALSE);
}

// Reads the entry back from the state, so it must be called after the entry is in the list.
// LB_INSERTSTRING puts it at exactly that position, without sorting.
void Form1Window::EntryAdded(ListId list, std::size_t position) {
    const std::wstring text = Wide(ListOf(list)[position]);
    SendMessageW(ListBoxOf(list), LB_INSERTSTRING, position,
                 reinterpret_cast<LPARAM>(text.c_str()));
    WidenList(ListBoxOf(list), text);
}

void Form1Window::EntryRemoved(ListId list, std::size_t position, const std::string& /*erased*/) {
    // The position is the one the entry had before removal, where the box still shows it. The
    // scroll range stays as wide as it was.
    SendMessageW(ListBoxOf(list), LB_DELETESTRING, position, 0);
}

void Form1Window::ListCleared(ListId list) { SendMessageW(ListBoxOf(list), LB_RESETCONTENT, 0, 0); }

// Several entries may be gone and no positions are given, so the box is rebuilt.
void Form1Window::DuplicatesRemoved(ListId list) { FillList(list); }

void Form1Window::ListReplaced(ListId list) { FillList(list); }

}  // namespace infobot::win32
