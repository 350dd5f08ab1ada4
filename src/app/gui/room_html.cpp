#include "app/gui/room_html.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/text.h"

namespace infobot::gui {
namespace {

enum class Tag { kBold, kItalic, kUnderline, kStrike, kLink, kFont, kBreak, kIgnored };

struct TagName {
    std::string_view name;
    Tag tag;
};
// Tags that take no part in a line's look ("html", "body") are known, so they vanish as
// they did in the client.
constexpr std::array<TagName, 11> kTags = {{
    {"b", Tag::kBold},
    {"i", Tag::kItalic},
    {"u", Tag::kUnderline},
    {"s", Tag::kStrike},
    {"a", Tag::kLink},
    {"font", Tag::kFont},
    {"br", Tag::kBreak},
    {"html", Tag::kIgnored},
    {"body", Tag::kIgnored},
    {"strike", Tag::kStrike},
    {"p", Tag::kIgnored},
}};

// One open element and what it adds to the look of the text after it.
struct Element {
    Tag tag = Tag::kIgnored;
    std::string color;  // font color
    std::string back;   // font back (background colour)
    std::string href;   // a link's address
};

struct ParsedTag {
    bool closing = false;
    Tag tag = Tag::kIgnored;
    Element element;
    std::size_t end = 0;  // position after the tag
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
}

// Returns a colour the view may be given: "#rrggbb" (also written "#rgb" or without the
// "#") or a colour name of letters; nothing for anything else.
std::optional<std::string> SafeColor(std::string_view value) {
    std::string_view digits = value;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    if ((digits.size() == 6 || digits.size() == 3) &&
        std::all_of(digits.begin(), digits.end(), IsHexDigit)) {
        return "#" + Lower(digits);
    }
    if (!value.empty() && value.size() <= 20 &&
        std::all_of(value.begin(), value.end(), IsAsciiLetter)) {
        return Lower(value);
    }
    return std::nullopt;
}

// Returns whether a link may lead to href: web, ftp, mail and aol:// addresses only.
bool SafeLink(std::string_view href) {
    const std::string lower = Lower(href.substr(0, 10));
    for (const std::string_view scheme : {"http://", "https://", "ftp://", "mailto:", "aol://"}) {
        if (StartsWith(lower, scheme)) return true;
    }
    return false;
}

// Reads the attributes of a tag from position i (after its name) up to its '>', or up to
// a '<' that leaves it unfinished. Returns the position after the tag, or nothing when the
// text ends first.
std::optional<std::size_t> ReadAttributes(std::string_view text, std::size_t i,
                                          std::vector<std::pair<std::string, std::string>>& out) {
    while (i < text.size()) {
        const char c = text[i];
        if (c == '>') return i + 1;
        if (c == '<') return i;  // unfinished: the next tag starts here
        if (IsSpace(c) || c == '/') {
            ++i;
            continue;
        }
        std::size_t name_end = i;
        while (name_end < text.size() && !IsSpace(text[name_end]) && text[name_end] != '=' &&
               text[name_end] != '>' && text[name_end] != '<') {
            ++name_end;
        }
        std::string name = Lower(text.substr(i, name_end - i));
        i = name_end;
        while (i < text.size() && IsSpace(text[i])) ++i;
        std::string value;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && IsSpace(text[i])) ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i];
                const std::size_t close = text.find(quote, i + 1);
                if (close == std::string_view::npos) return std::nullopt;
                value = std::string(text.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                const std::size_t start = i;
                while (i < text.size() && !IsSpace(text[i]) && text[i] != '>' && text[i] != '<') {
                    ++i;
                }
                value = std::string(text.substr(start, i - start));
            }
        }
        if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
    }
    return std::nullopt;
}

// Reads a tag of a known name at position i (a '<'); nothing when there is none.
std::optional<ParsedTag> ReadTag(std::string_view text, std::size_t i) {
    ParsedTag parsed;
    std::size_t at = i + 1;
    if (at < text.size() && text[at] == '/') {
        parsed.closing = true;
        ++at;
    }
    const std::size_t name_start = at;
    while (at < text.size() && (IsAsciiLetter(text[at]) || IsAsciiDigit(text[at]))) ++at;
    if (at == name_start || !IsAsciiLetter(text[name_start])) return std::nullopt;
    if (at < text.size() && !IsSpace(text[at]) && text[at] != '>' && text[at] != '<' &&
        text[at] != '/') {
        return std::nullopt;
    }
    const std::string name = Lower(text.substr(name_start, at - name_start));
    const auto known =
        std::find_if(kTags.begin(), kTags.end(), [&](const TagName& t) { return t.name == name; });
    if (known == kTags.end()) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> attributes;
    const auto end = ReadAttributes(text, at, attributes);
    if (!end) return std::nullopt;
    parsed.tag = known->tag;
    parsed.end = *end;
    parsed.element.tag = known->tag;
    for (const auto& [key, value] : attributes) {
        if (parsed.tag == Tag::kFont && key == "color") {
            parsed.element.color = SafeColor(value).value_or("");
        } else if (parsed.tag == Tag::kFont && key == "back") {
            parsed.element.back = SafeColor(value).value_or("");
        } else if (parsed.tag == Tag::kLink && key == "href" && SafeLink(value)) {
            parsed.element.href = value;
        }
    }
    return parsed;
}

// Returns the length of an HTML entity at position i ("&amp;", "&#233;", "&#xE9;"), or 0
// when there is none.
std::size_t EntityLength(std::string_view text, std::size_t i) {
    std::size_t at = i + 1;
    std::size_t digits = 0;
    if (at < text.size() && text[at] == '#') {
        ++at;
        const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
        if (hex) ++at;
        while (at < text.size() && (hex ? IsHexDigit(text[at]) : IsAsciiDigit(text[at]))) {
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 6) return 0;
    } else {
        while (at < text.size() && (IsAsciiLetter(text[at]) || IsAsciiDigit(text[at]))) {
            ++at;
            ++digits;
        }
        if (digits < 2 || digits > 10) return 0;
    }
    return at < text.size() && text[at] == ';' ? at + 1 - i : 0;
}

class Renderer {
public:
    std::string Render(std::string_view text) {
        std::size_t run_start = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] != '<') {
                ++i;
                continue;
            }
            const auto tag = ReadTag(text, i);
            if (!tag) {
                ++i;
                continue;
            }
            AddText(text.substr(run_start, i - run_start));
            Apply(*tag);
            i = tag->end;
            run_start = i;
        }
        AddText(text.substr(run_start));
        Flush();
        return std::move(out_);
    }

private:
    void Apply(const ParsedTag& tag) {
        if (tag.tag == Tag::kIgnored) return;
        if (tag.tag == Tag::kBreak) {
            Flush();
            out_ += "<br>";
            return;
        }
        if (!tag.closing) {
            Flush();
            open_.push_back(tag.element);
            return;
        }
        // A closing tag ends the latest element of its name, wherever it is.
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            if (it->tag == tag.tag) {
                Flush();
                open_.erase(std::next(it).base());
                return;
            }
        }
    }

    // Adds text in the look of the elements open now.
    void AddText(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '&') {
                if (const std::size_t n = EntityLength(text, i); n > 0) {
                    // The view decodes the entity itself.
                    run_ += text.substr(i, n);
                    i += n;
                    continue;
                }
            }
            AppendEscaped(run_, text.substr(i, 1));
            ++i;
        }
    }

    void Flush() {
        if (run_.empty()) return;
        bool bold = false, italic = false, underline = false, strike = false;
        std::string color, back, href;
        for (const Element& e : open_) {
            bold |= e.tag == Tag::kBold;
            italic |= e.tag == Tag::kItalic;
            underline |= e.tag == Tag::kUnderline;
            strike |= e.tag == Tag::kStrike;
            if (!e.color.empty()) color = e.color;
            if (!e.back.empty()) back = e.back;
            if (e.tag == Tag::kLink) href = e.href;
        }
        std::string style = "white-space:pre-wrap;";
        if (bold) style += "font-weight:bold;";
        if (italic) style += "font-style:italic;";
        if (underline || strike) {
            style += "text-decoration:";
            style += underline && strike ? "underline line-through;"
                     : underline         ? "underline;"
                                         : "line-through;";
        }
        if (!color.empty()) style += "color:" + color + ";";
        if (!back.empty()) style += "background-color:" + back + ";";
        if (!href.empty()) {
            out_ += "<a href=\"";
            AppendEscaped(out_, href);
            out_ += "\">";
        }
        out_ += "<span style=\"" + style + "\">" + run_ + "</span>";
        if (!href.empty()) out_ += "</a>";
        run_.clear();
    }

    std::vector<Element> open_;
    std::string run_;  // escaped text not yet written, in the current look
    std::string out_;
};

}  // namespace

std::string RoomHtml(std::string_view text) { return Renderer().Render(text); }

}  // namespace infobot::gui
