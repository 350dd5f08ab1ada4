/*
 * Turns a line of chat HTML into IRC text, and cleans text and addresses for chat lines and logs.
 * RenderIrcText cuts the wrap from both ends and hands the rest to a Renderer, which walks it from
 * left to right: ParseTag consumes known tags and changes the formatting or link state,
 * DecodeEntity turns entities into characters, and other bytes are copied. A link's address is
 * held back while its text is written and is appended when the link closes. The tag and entity
 * helpers return the index or length to go on by, with 0 meaning that the text stays as written.
 */
#include "client/irc_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "common/text.h"

namespace client {
namespace {

// The wrap the bot puts around a long reply; it draws as near-white noise in an AOL room.
constexpr std::string_view kWrapOpen = "<font color=#fefcfe><i <font color=#0000ff>";
constexpr std::string_view kWrapClose = "<font color=#fefcfe> > .";

// On IRC bold, italic and underline are toggles: the same code switches the style on and off.
// kReset ends all of them at once.
constexpr char kBold = '\x02';
constexpr char kItalic = '\x1d';
constexpr char kUnderline = '\x1f';
constexpr char kReset = '\x0f';

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Finds a pattern at or after a position that only ever grows, scanning each byte once.
class Finder {
public:
    Finder(std::string_view text, std::string_view pattern) : text_(text), pattern_(pattern) {}
    // A cached match still answers a later start that has not passed it, and a miss is final,
    // since a later start cannot find more. With a match cached at 40, starts 10 and 40 both
    // return 40, and start 41 searches again. Starts must not go down, or a nearer match could be
    // skipped.
    std::size_t From(std::size_t start) {
        if (searched_ && (found_ == std::string_view::npos || found_ >= start)) return found_;
        found_ = text_.find(pattern_, start);
        searched_ = true;
        return found_;
    }

private:
    std::string_view text_;
    std::string_view pattern_;
    std::size_t found_ = 0;
    bool searched_ = false;
};

// prefix must be in lower case, as only text is folded. at must not exceed text.size(), or the
// subtraction would wrap round.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        char c = text[at + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[k]) return false;
    }
    return true;
}

// Decodes the entity at text[at] ('&'); returns its length, or 0 when it is none we know.
std::size_t DecodeEntity(std::string_view text, std::size_t at, std::string& out) {
    constexpr std::size_t kLongest = 10;  // "&#x10FFFF;"
    // Looking at 11 bytes at most keeps a stray '&' cheap however long the text is. A semicolon at
    // index 1 means an empty name, which is refused so that name[0] exists below.
    const std::size_t semicolon = text.substr(at, kLongest + 1).find(';');
    if (semicolon == std::string_view::npos || semicolon < 2) return 0;
    const std::string_view name = text.substr(at + 1, semicolon - 1);
    struct Named {
        std::string_view name;
        std::string_view text;
    };
    static constexpr std::array<Named, 6> kNamed = {
        {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}}};
    for (const Named& n : kNamed) {
        if (infobot::LCase(name) == n.name) {
            out += n.text;
            return semicolon + 1;
        }
    }
    if (name[0] != '#') return 0;
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    // At most 9 bytes lie between '&' and ';', so there are at most 8 decimal or 7 hex digits and
    // value cannot overflow. For "&#65;" the semicolon is at index 4, the digits give 6 * 10 + 5 =
    // 65, "A" is appended and 5 is returned.
    std::uint32_t value = 0;
    for (const char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    // Controls (CR, LF, NUL and the IRC formatting codes) and non-characters stay written out.
    if (value < 0x20 || value == 0x7f || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        return 0;
    }
    infobot::AppendUtf8(out, static_cast<char32_t>(value));
    return semicolon + 1;
}

std::string DecodeEntities(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (const std::size_t n = DecodeEntity(text, i, out)) {
                // The loop adds the last step itself, hence n - 1. Decoded output is not read
                // again, so "&amp;lt;" becomes "&lt;" and goes no further.
                i += n - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

enum class TagKind { kNone, kLink, kBoldTag, kItalicTag, kUnderlineTag, kFont, kBreak };

TagKind TagNamed(std::string_view name) {
    const std::string lower = infobot::LCase(name);
    if (lower == "a") return TagKind::kLink;
    if (lower == "b" || lower == "strong") return TagKind::kBoldTag;
    if (lower == "i" || lower == "em") return TagKind::kItalicTag;
    if (lower == "u") return TagKind::kUnderlineTag;
    if (lower == "font") return TagKind::kFont;
    if (lower == "br") return TagKind::kBreak;
    return TagKind::kNone;
}

// Renders one text once: Run moves the result out, so an instance is not for reuse. It holds only
// views of the input, which must outlive it.
class Renderer {
public:
    explicit Renderer(std::string_view text)
        : text_(text),
          close_(text, ">"),
          double_end_(text, "\">"),
          single_end_(text, "'>"),
          double_(text, "\""),
          single_(text, "'") {}

    std::string Run() {
        std::size_t i = 0;
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '<') {
                // 0 can stand for "no tag" because the index after a real tag is always greater.
                // The '<' then falls through and is written like other text.
                if (const std::size_t end = ParseTag(i)) {
                    i = end;
                    continue;
                }
            }
            // The blank that keeps an address apart from what follows is added only when more text
            // comes, so a line ending in a link gets no trailing blank. Link text "site" with
            // address "x:y" before "!" gives "site x:y !".
            if (blank_after_link_ && !IsBlank(c)) out_ += ' ';
            blank_after_link_ = false;
            if (c == '&') {
                if (const std::size_t n = DecodeEntity(text_, i, out_)) {
                    i += n;
                    continue;
                }
            }
            out_ += c;
            ++i;
        }
        // A link left open still gets its address, and this comes before the reset so that the
        // address is written inside any open formatting.
        CloseLink();
        if (bold_ > 0 || italic_ > 0 || underline_ > 0) out_ += kReset;
        return std::move(out_);
    }

private:
    // Handles the tag at text_[at] ('<'); returns the index after it, or 0 when the text
    // there is no tag we know (it is then shown as written).
    std::size_t ParseTag(std::size_t at) {
        std::size_t i = at + 1;
        const bool closing = i < text_.size() && text_[i] == '/';
        if (closing) ++i;
        const std::size_t name_start = i;
        while (i < text_.size() && IsAsciiLetter(text_[i]) && i - name_start < 8) ++i;
        // The name is cut at 8 letters, longer than any known tag. A longer word leaves a letter
        // in after and is refused by the test below.
        const std::string_view name = text_.substr(name_start, i - name_start);
        if (name.empty() || i >= text_.size()) return 0;
        const char after = text_[i];
        if (after != '>' && after != '/' && after != '<' && !IsBlank(after)) return 0;
        const TagKind tag = TagNamed(name);
        if (tag == TagKind::kNone) return 0;
        // An opening link finds its own end, because a quoted address may contain '>'. The other
        // tags end at the first '>'.
        if (tag == TagKind::kLink && !closing) return OpenLink(i);
        const std::size_t end = close_.From(i);
        if (end == std::string_view::npos) return 0;
        switch (tag) {
            case TagKind::kLink:
                CloseLink();
                break;
            case TagKind::kBoldTag:
                Switch(bold_, closing, kBold);
                break;
            case TagKind::kItalicTag:
                Switch(italic_, closing, kItalic);
                break;
            case TagKind::kUnderlineTag:
                Switch(underline_, closing, kUnderline);
                break;
            case TagKind::kBreak:
                // A break adds no blank at the start of the output or after an existing one, so
                // several in a row make a single gap.
                if (!out_.empty() && out_.back() != ' ') out_ += ' ';
                break;
            default:
                break;
        }
        return end + 1;
    }

    // An "<a ...>" whose attributes start at text_[i]: notes its address; returns the index
    // after the tag, or 0 when it never ends.
    std::size_t OpenLink(std::size_t i) {
        while (i < text_.size() && IsBlank(text_[i])) ++i;
        std::string_view address;
        std::size_t end = std::string_view::npos;
        // The address is taken only when href is the first attribute. Otherwise it stays empty and
        // CloseLink leaves just the link's text.
        if (StartsWithNoCase(text_, i, "href=")) {
            i += 5;
            const char quote = i < text_.size() ? text_[i] : '\0';
            if (quote == '"' || quote == '\'') {
                // An address pasted from chat may hold the quote itself: the value runs to
                // the quote that ends the tag, else to the next quote.
                std::size_t value_end = (quote == '"' ? double_end_ : single_end_).From(i + 1);
                if (value_end == std::string_view::npos) {
                    value_end = (quote == '"' ? double_ : single_).From(i + 1);
                }
                if (value_end == std::string_view::npos) return 0;
                address = text_.substr(i + 1, value_end - i - 1);
                end = close_.From(value_end);
            } else {
                // An unquoted address ends at the first blank or '>', or at the end of the text,
                // where the search for '>' then fails.
                std::size_t value_end = i;
                while (value_end < text_.size() && !IsBlank(text_[value_end]) &&
                       text_[value_end] != '>') {
                    ++value_end;
                }
                address = text_.substr(i, value_end - i);
                end = close_.From(value_end);
            }
        } else {
            end = close_.From(i);
        }
        if (end == std::string_view::npos) return 0;
        // Links do not nest: one still open is finished first. Its address goes into out_, so the
        // start of the new link's text must be taken after this call.
        CloseLink();
        in_link_ = true;
        link_text_start_ = out_.size();
        // Entities are decoded before encoding, so "&amp;" ends up as a plain '&' and "&quot;" as
        // %22. In the other order the entity's own letters would stay in the address.
        address_ = EncodeAddress(DecodeEntities(address));
        return end + 1;
    }

    void CloseLink() {
        if (!in_link_) return;
        in_link_ = false;
        const std::string_view shown = std::string_view(out_).substr(link_text_start_);
        // Trimming also drops the pending blank of a previous link, which can land inside this
        // one's text. The result is a copy, as appending to out_ below may move the bytes that
        // shown views.
        const std::string trimmed = infobot::TrimBlanks(shown);
        if (address_.empty() || trimmed == address_) return;
        if (!trimmed.empty() && out_.back() != ' ') out_ += ' ';
        out_ += address_;
        blank_after_link_ = true;
    }

    // Emits a code only when depth leaves or returns to 0. Two nested bold tags thus give one code
    // at the outer opening and one at the outer closing. A stray closing tag is ignored, since its
    // toggle would switch the style on.
    void Switch(std::size_t& depth, bool closing, char code) {
        if (closing) {
            if (depth == 0) return;
            if (--depth == 0) out_ += code;
            return;
        }
        if (depth++ == 0) out_ += code;
    }

    std::string_view text_;
    // One finder for each pattern, as each remembers its own place. They keep a text full of
    // unfinished tags from being searched to its end again for each '<'.
    Finder close_, double_end_, single_end_, double_, single_;
    std::string out_;
    std::size_t bold_ = 0, italic_ = 0, underline_ = 0;
    bool in_link_ = false;
    bool blank_after_link_ = false;
    // An index into out_ rather than a view, because out_ may reallocate while the link's text is
    // added.
    std::size_t link_text_start_ = 0;
    std::string address_;
};

}  // namespace

// Removes the mIRC formatting codes (bold, colour, italics, ...) from chat text.
std::string StripIrcFormatting(std::string_view text) {
    std::string out;
    const auto digit = [&](std::size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    const auto hex = [&](std::size_t i) {
        // The cast is needed because isxdigit is undefined for negative values, which a signed
        // char holds for non-ASCII bytes.
        return i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\x03') {
            // ^C[fg[,bg]], each one or two digits; a background only after a foreground.
            if (!digit(i + 1)) continue;
            // i stays on the last byte consumed, as the outer loop steps past it. ^C12,4hi gives
            // "hi", ^C123 leaves "3", and ^C5,hi leaves ",hi" because no digit follows the comma.
            for (int n = 0; n < 2 && digit(i + 1); ++n) ++i;
            if (i + 1 < text.size() && text[i + 1] == ',' && digit(i + 2)) {
                ++i;
                for (int n = 0; n < 2 && digit(i + 1); ++n) ++i;
            }
        } else if (c == '\x04') {
            // ^D[RRGGBB[,RRGGBB]]
            int n = 0;
            while (n < 6 && hex(i + 1)) {
                ++i;
                ++n;
            }
            if (n == 6 && i + 1 < text.size() && text[i + 1] == ',' && hex(i + 2)) {
                ++i;
                for (int m = 0; m < 6 && hex(i + 1); ++m) ++i;
            }
        } else if (std::strchr("\x02\x0f\x11\x16\x1d\x1e\x1f", c) == nullptr || c == '\0') {
            // strchr also matches the terminator of its list, so NUL has a test of its own above
            // and is kept.
            out += c;
        }
    }
    return out;
}

// Returns the text a log line may show of raw network bytes: printable, at most 200 bytes.
std::string LogSafe(std::string_view raw) {
    std::string out;
    for (const char c : raw.substr(0, std::min<std::size_t>(raw.size(), 200))) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // turn into '?' as well.
        out += (static_cast<unsigned char>(c) < 32) ? '?' : c;
    }
    return out;
}

std::string EncodeAddress(std::string_view address) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : infobot::TrimBlanks(address)) {
        const auto c = static_cast<unsigned char>(ch);
        // '%' is kept, so an address that is already encoded is not encoded twice: "%20" stays
        // "%20".
        const bool keep = c > 0x20 && c < 0x7f &&
                          std::string_view("\"'<>\\^`{|}").find(ch) == std::string_view::npos;
        if (keep) {
            out += ch;
        } else {
            out += '%';
            // The high half of the byte comes first: 0xC3 gives 12 and 3, written as "%C3".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string RenderIrcText(std::string_view html) {
    while (infobot::StartsWith(html, kWrapOpen)) html.remove_prefix(kWrapOpen.size());
    // The wrap must go before rendering: its opening would be read as an italic tag, and its
    // closing would leave " > ." in the text. The size test comes first so that the subtraction
    // cannot wrap round.
    while (html.size() >= kWrapClose.size() &&
           html.substr(html.size() - kWrapClose.size()) == kWrapClose) {
        html.remove_suffix(kWrapClose.size());
    }
    return Renderer(html).Run();
}

// A CR or LF would end the IRC message early and make the rest a command of its own. Bytes are
// replaced one for one, so the length stays the same and CR LF becomes two blanks.
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    return out;
}

}  // namespace client
