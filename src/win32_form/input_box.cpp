// The modal input box of the record editor: a dialog made from a template in memory, with
// the prompt at the top left, OK and Cancel on the right and the answer along the bottom.

#include <string>
#include <vector>

#include "win32_form/form1_window.h"
#include "win32_form/wide_text.h"

namespace infobot::win32 {
namespace {

// Predefined window classes of a dialog template, by atom.
constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;

// Builds a dialog template: a header, then items, each on a 4-byte boundary.
class DialogTemplate {
public:
    DialogTemplate(const std::wstring& title, short width, short height, WORD items) {
        Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        Dword(0);
        words_.push_back(items);
        Rect(0, 0, width, height);
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the dialog class
        Text(title);
        words_.push_back(8);  // point size of the font
        Text(L"MS Shell Dlg");
    }

    void Item(WORD atom, WORD id, DWORD style, short x, short y, short width, short height,
              const std::wstring& text) {
        if (words_.size() % 2 != 0) words_.push_back(0);
        Dword(WS_CHILD | WS_VISIBLE | style);
        Dword(0);
        Rect(x, y, width, height);
        words_.push_back(id);
        words_.push_back(0xFFFF);
        words_.push_back(atom);
        Text(text);
        words_.push_back(0);  // no creation data
    }

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Dword(DWORD value) {
        words_.push_back(LOWORD(value));
        words_.push_back(HIWORD(value));
    }
    void Rect(short x, short y, short width, short height) {
        for (const short value : {x, y, width, height}) words_.push_back(static_cast<WORD>(value));
    }
    void Text(const std::wstring& text) {
        for (const wchar_t c : text) words_.push_back(static_cast<WORD>(c));
        words_.push_back(0);
    }

    std::vector<WORD> words_;  // a vector's buffer is aligned for any WORD and DWORD
};

struct Exchange {
    std::wstring shown;
    std::wstring answer;
};

INT_PTR CALLBACK InputProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        const auto* exchange = reinterpret_cast<const Exchange*>(lparam);
        HWND answer = GetDlgItem(dialog, kInputAnswerId);
        SetWindowTextW(answer, exchange->shown.c_str());
        SendMessageW(answer, EM_SETSEL, 0, -1);
        SetFocus(answer);
        return FALSE;  // the focus is set
    }
    if (message != WM_COMMAND) return FALSE;
    auto* exchange = reinterpret_cast<Exchange*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (LOWORD(wparam)) {
        case IDOK: {
            HWND answer = GetDlgItem(dialog, kInputAnswerId);
            exchange->answer.assign(static_cast<std::size_t>(GetWindowTextLengthW(answer)) + 1,
                                    L'\0');
            exchange->answer.resize(static_cast<std::size_t>(GetWindowTextW(
                answer, exchange->answer.data(), static_cast<int>(exchange->answer.size()))));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

// An edit box breaks lines at CR LF: a cell's bare line feeds are shown as that.
std::wstring LineFeedsShown(std::wstring text) {
    for (std::size_t at = text.find(L'\n'); at != std::wstring::npos;
         at = text.find(L'\n', at + 2)) {
        if (at == 0 || text[at - 1] != L'\r') {
            text.insert(at, 1, L'\r');
        } else {
            --at;
        }
    }
    return text;
}

std::wstring LineFeedsStored(std::wstring text) {
    for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos;
         at = text.find(L"\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

}  // namespace

std::optional<std::string> InputBox(Window owner, const form1::Question& question,
                                    const std::string& value) {
    DialogTemplate dialog(Wide(question.title), 240, 78, 4);
    dialog.Item(kStaticAtom, kInputPromptId, SS_LEFT | SS_NOPREFIX, 7, 7, 168, 44,
                Wide(question.prompt));
    dialog.Item(kButtonAtom, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 183, 6, 50, 14, L"OK");
    dialog.Item(kButtonAtom, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 183, 23, 50, 14, L"Cancel");
    // Multi-line without ES_WANTRETURN: Enter still presses OK, and a cell holding a line
    // break is shown whole rather than cut at it.
    dialog.Item(kEditAtom, kInputAnswerId,
                WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, 7, 56, 226,
                14, L"");
    const bool has_returns = value.find('\r') != std::string::npos;
    Exchange exchange{Wide(value), {}};
    if (!has_returns) exchange.shown = LineFeedsShown(exchange.shown);
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), owner, InputProcedure,
                                reinterpret_cast<LPARAM>(&exchange));
    if (result != IDOK) return std::nullopt;
    // Left as shown: the value itself, whatever the conversions could not carry back.
    if (exchange.answer == exchange.shown) return value;
    return Narrow(has_returns ? exchange.answer : LineFeedsStored(exchange.answer));
}

}  // namespace infobot::win32
