#pragma once

// The room's lines as the chat client drew them. A line may carry the client's own HTML:
// <b>, <i>, <u>, <s>, <a href=...>, <font color=... back=...> and <br>. These are drawn;
// a tag of any other name, and any '<' that starts no tag, is shown as the text it is. A
// tag left unfinished by a '<' (as in "<i <font color=#0000ff>") counts as finished there,
// and tags still open at the end of a line end with it. Links lead only to web, ftp, mail
// and aol:// addresses; any other address leaves its text unlinked.

#include <string>
#include <string_view>

namespace infobot::gui {

// Returns text as HTML for a Qt rich-text view: only safe tags and styles, every character
// of the text that is not part of a drawn tag escaped, runs of blanks kept.
std::string RoomHtml(std::string_view text);

}  // namespace infobot::gui
