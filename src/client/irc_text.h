#pragma once

// The bot writes its replies as the HTML an AOL chat room draws. On IRC that markup would
// show raw, so the IRC side renders it as IRC text before it goes out.

#include <cstddef>
#include <string>
#include <string_view>

namespace client {

// Returns the IRC text for a line of chat HTML:
// - a link as its text, a blank and its address (percent-encoded where needed so that it
//   stays one clickable word); just the address when the text is empty or the address;
// - <b>, <i>, <u> (also <strong>, <em>) as IRC bold, italic and underline codes, switched
//   off again at the end of the line when left open;
// - <font ...>, </font> and <br> dropped (a <br> becomes a blank);
// - entities (&amp; &lt; &gt; &quot; &apos; &nbsp; &#N; &#xH;) decoded;
// - the wrap of a long reply (the near-white "<font color=#fefcfe><i <font color=#0000ff>"
//   in front and "<font color=#fefcfe> > ." behind) removed, leaving the text alone.
// Anything else, a "<" that starts no known tag included, stays as written. Linear time.
std::string RenderIrcText(std::string_view html);

// Removes the mIRC formatting codes (bold, colour, italics, ...) from chat text.
std::string StripIrcFormatting(std::string_view text);

// Returns text with CR, LF and NUL replaced by blanks: one chat line stays one IRC line.
std::string OneLine(std::string_view text);

// Returns the text a log line may show of raw network bytes: printable, at most 200 bytes.
std::string LogSafe(std::string_view raw);

// Returns address with every byte that would end or break a clickable word (controls,
// blanks, quotes, angle brackets, non-ASCII bytes, ...) written as %XX.
std::string EncodeAddress(std::string_view address);

}  // namespace client
