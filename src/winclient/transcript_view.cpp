/*
 * Keeps a chat room's lines as byte records and serves them two ways: by index to a reader that
 * asks through window messages, and as wrapped text painted in the view's window. Add packs a
 * line, trims old ones and arms a short timer; the timer's message invalidates the window, and the
 * paint that follows decodes the records again. Both sides share records_ and first_index_, where
 * records_[i] holds line first_index_ + i, so whatever drops records at the front must advance
 * first_index_ by as many. Nothing here locks, so lines must be added on the thread that handles
 * the window's messages.
 */
#include "winclient/transcript_view.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "common/text.h"
#include "win32_form/wide_text.h"

namespace winclient {
namespace {

// Lines that come fast are drawn together: a paint costs more than showing a line, and each
// one would keep the reader's messages waiting.
constexpr UINT_PTR kPaintTimer = 1;
constexpr UINT kPaintDelayMs = 50;

}  // namespace

using infobot::win32::Wide;

// Copies the text byte by byte and skips a tag only when its whole name is in kDrawn. "<B>hi</b>"
// gives "hi", while "<bold>" and "a < b" come out unchanged.
std::string ShownText(std::string_view text) {
    static constexpr std::string_view kDrawn[] = {"b", "i", "u", "s", "a", "font", "br"};
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '<') {
            out += text[at++];
            continue;
        }
        std::size_t name_end = at + 1;
        if (name_end < text.size() && text[name_end] == '/') ++name_end;
        const std::size_t name_start = name_end;
        // The cast matters: bytes of UTF-8 letters can be negative as char, which isalpha must not
        // be given.
        while (name_end < text.size() && std::isalpha(static_cast<unsigned char>(text[name_end])))
            ++name_end;
        const std::string name = infobot::LCase(text.substr(name_start, name_end - name_start));
        const bool drawn =
            std::find(std::begin(kDrawn), std::end(kDrawn), name) != std::end(kDrawn);
        // The name has to end cleanly, so "<b1>" is shown as typed although the letters read
        // before the digit are "b".
        const bool name_ends = name_end == text.size() || text[name_end] == '>' ||
                               text[name_end] == ' ' || text[name_end] == '<';
        // Only the '<' is copied; what follows goes through the loop again, so a real tag right
        // after it is still found, as in "<<b>".
        if (!drawn || !name_ends) {
            out += text[at++];
            continue;
        }
        // Attributes are skipped up to the closing '>'. A '<' met first is left for the next
        // round, so "<b<i>x" gives "x"; with neither, the tag runs to the end of the text.
        std::size_t end = text.find_first_of("<>", name_end);
        if (end == std::string_view::npos) end = text.size();
        if (name == "br") out += '\n';
        at = end < text.size() && text[end] == '>' ? end + 1 : end;
    }
    return out;
}

void TranscriptView::Restart(HWND window) {
    const std::uint32_t next = first_index_ + static_cast<std::uint32_t>(records_.size());
    // With first_index_ 100, 50 records and read_index_ 140, the first 40 records go and
    // first_index_ becomes 140. Without a reader all 50 go and counting resumes at 150. The clamp
    // keeps the erase below within the deque whatever index the reader has set.
    const std::uint32_t keep_from =
        has_reader_ ? std::clamp(read_index_, first_index_, next) : next;
    records_.erase(records_.begin(), records_.begin() + (keep_from - first_index_));
    first_index_ = keep_from;
    // The timer repeats until it is killed: the old window must not keep it.
    if (paint_due_ && window_ != nullptr) KillTimer(window_, kPaintTimer);
    paint_due_ = false;
    window_ = window;
    scrolled_back_ = 0;
    InvalidateRect(window_, nullptr, FALSE);
}

// A record is three 32-bit numbers (line index, sender length, text length), then the bytes of
// both strings with no terminator. Paint unpacks the same layout, so the two must change together.
void TranscriptView::Add(const std::string& sender, const std::string& text) {
    const std::uint32_t index = first_index_ + static_cast<std::uint32_t>(records_.size());
    const std::uint32_t header[3] = {index, static_cast<std::uint32_t>(sender.size()),
                                     static_cast<std::uint32_t>(text.size())};
    std::vector<char> record(desktop::kLineRecordHeader + sender.size() + text.size());
    std::memcpy(record.data(), header, sizeof header);
    std::memcpy(record.data() + desktop::kLineRecordHeader, sender.data(), sender.size());
    std::memcpy(record.data() + desktop::kLineRecordHeader + sender.size(), text.data(),
                text.size());
    records_.push_back(std::move(record));
    // A view scrolled back keeps showing the same lines.
    if (scrolled_back_ != 0) ++scrolled_back_;
    Trim();
    PaintSoon();
}

void TranscriptView::PaintSoon() {
    if (window_ == nullptr || paint_due_) return;
    // SetTimer returns 0 on failure; the window is then invalidated at once, so the new line is
    // not left undrawn.
    paint_due_ = SetTimer(window_, kPaintTimer, kPaintDelayMs, nullptr) != 0;
    if (!paint_due_) InvalidateRect(window_, nullptr, FALSE);
}

void TranscriptView::Trim() {
    while (records_.size() > kScrollback) {
        const bool unread = has_reader_ && first_index_ >= read_index_;
        // Past the bound a line goes unread; the reader sees the gap in the indices.
        if (unread && records_.size() <= kMaxHeld) break;
        records_.pop_front();
        ++first_index_;
    }
    // Dropped lines may leave the view scrolled past the oldest one; the cap keeps at least one
    // line in sight.
    scrolled_back_ = std::min(scrolled_back_, records_.empty() ? 0 : records_.size() - 1);
}

LRESULT TranscriptView::ReaderMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    const std::uint32_t next = first_index_ + static_cast<std::uint32_t>(records_.size());
    switch (message) {
        case desktop::CV_GETNEXTINDEX:
            return next;
        case desktop::CV_GETFIRSTINDEX:
            return first_index_;
        case desktop::CV_GETLINERECORD:
            // 0 means the line has not been said yet, kLineRecordGone that it was dropped.
            // Otherwise the answer is the record's address in this process, good only until Trim
            // or Restart drops that line.
            if (wparam >= next) return 0;
            if (wparam < first_index_) return desktop::kLineRecordGone;
            return reinterpret_cast<LRESULT>(records_[wparam - first_index_].data());
        case desktop::CV_SETREADINDEX:
            read_index_ = static_cast<std::uint32_t>(wparam);
            has_reader_ = lparam != 0;
            // Lines held only because they were unread can be released now; an lparam of 0 ends
            // that holding altogether.
            Trim();
            return 1;
        default:
            return 0;  // CV_GETLINE's pointer means nothing across processes
    }
}

LRESULT TranscriptView::Message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Answered before the window check, so the reader is served whichever window of the class it
    // asks. The test relies on the message numbers between these two all being the reader's.
    if (message >= desktop::CV_GETNEXTINDEX && message <= desktop::CV_GETLINERECORD) {
        return ReaderMessage(message, wparam, lparam);
    }
    // A window sends messages while it is being created, before Restart has made it the current
    // one; those get the default handling.
    if (window != window_) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_TIMER:
            if (wparam != kPaintTimer) break;
            // Windows timers repeat, so this one is stopped after its first tick, and clearing
            // paint_due_ lets the next Add arm it again.
            KillTimer(window, kPaintTimer);
            paint_due_ = false;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint fills it
        case WM_VSCROLL: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_ALL;
            GetScrollInfo(window, SB_VERT, &info);
            constexpr int kPage = 10;
            switch (LOWORD(wparam)) {
                case SB_LINEUP:
                    Scroll(1);
                    break;
                case SB_LINEDOWN:
                    Scroll(-1);
                    break;
                case SB_PAGEUP:
                    Scroll(kPage);
                    break;
                case SB_PAGEDOWN:
                    Scroll(-kPage);
                    break;
                case SB_TOP:
                    // Overshooting is fine here and for SB_BOTTOM, because Scroll clamps to the
                    // lines held.
                    Scroll(info.nMax + 1);
                    break;
                case SB_BOTTOM:
                    Scroll(-info.nMax - 1);
                    break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION:
                    Scroll(info.nPos - info.nTrackPos);
                    break;
                default:
                    break;
            }
            return 0;
        }
        case WM_MOUSEWHEEL:
            // One wheel notch away from the user is WHEEL_DELTA and goes three lines back.
            Scroll(3 * GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(window);  // so that the wheel scrolls it
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void TranscriptView::Scroll(long long lines) {
    // Signed arithmetic, since scrolling down from near the newest line goes below 0 before the
    // clamp.
    const long long back = static_cast<long long>(scrolled_back_) + lines;
    const long long most = records_.empty() ? 0 : static_cast<long long>(records_.size()) - 1;
    scrolled_back_ = static_cast<std::size_t>(std::clamp(back, 0LL, most));
    InvalidateRect(window_, nullptr, FALSE);
}

void TranscriptView::UpdateScrollBar() {
    if (window_ == nullptr) return;
    // The scroll box stands at the newest line shown: the bottom when nothing is scrolled.
    const int count = static_cast<int>(records_.size());
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = count > 0 ? count - 1 : 0;
    info.nPage = 1;
    // With 100 lines scrolled back by 3, the range is 0 to 99 and the box stands at 96.
    info.nPos = count - 1 - static_cast<int>(scrolled_back_);
    SetScrollInfo(window_, SB_VERT, &info, TRUE);
}

void TranscriptView::Paint() {
    // The scroll bar is updated here, so Add, Restart and Scroll only need to have the window
    // invalidated.
    UpdateScrollBar();
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window_, &paint);
    RECT area;
    GetClientRect(window_, &area);
    // Black on white, as the client's chat was drawn.
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const HGDIOBJ old_font = SelectObject(dc, font_);
    constexpr int kMargin = 4;
    constexpr int kWidestSender = 200;
    // DT_NOPREFIX keeps an '&' in a line from being taken as an underline mark.
    constexpr UINT kWrap = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;
    int bottom = area.bottom - kMargin;
    // From the newest line shown upwards, until the top is full.
    for (std::size_t i = records_.size() - std::min(scrolled_back_, records_.size());
         i > 0 && bottom > area.top; --i) {
        const std::vector<char>& record = records_[i - 1];
        std::uint32_t header[3];
        std::memcpy(header, record.data(), sizeof header);
        const char* bytes = record.data() + desktop::kLineRecordHeader;
        const std::wstring sender = Wide(std::string_view(bytes, header[1])) + L": ";
        const std::wstring text = Wide(ShownText(std::string_view(bytes + header[1], header[2])));
        // The sender in bold, the text wrapped beside it.
        SelectObject(dc, bold_font_);
        SIZE sender_size{};
        GetTextExtentPoint32W(dc, sender.c_str(), static_cast<int>(sender.size()), &sender_size);
        SelectObject(dc, font_);
        const int text_left = area.left + kMargin + std::min<int>(sender_size.cx, kWidestSender);
        RECT text_box{text_left, 0, area.right - kMargin, 0};
        // DT_CALCRECT draws nothing: it sets text_box to the size of the wrapped text, from which
        // the row's top is worked out upwards from bottom.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_box, kWrap | DT_CALCRECT);
        const int top = bottom - std::max<int>(text_box.bottom - text_box.top, sender_size.cy);
        RECT sender_box{area.left + kMargin, top, text_left, top + sender_size.cy};
        SelectObject(dc, bold_font_);
        DrawTextW(dc, sender.c_str(), static_cast<int>(sender.size()), &sender_box,
                  DT_NOPREFIX | DT_SINGLELINE | DT_END_ELLIPSIS);
        SelectObject(dc, font_);
        // The measuring call changed the rectangle, so it is set afresh. A row that only partly
        // fits at the top is still drawn, cut off by the window's edge.
        text_box = {text_left, top, area.right - kMargin, bottom};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_box, kWrap);
        bottom = top;
    }
    SelectObject(dc, old_font);
    EndPaint(window_, &paint);
}

}  // namespace winclient
