// Text helpers every layer shares: trimming white space, ASCII case folding and cutting UTF-8 text at a
// character boundary. There is one copy of each, so every caller agrees on what counts as white
// space, on what "without regard to case" means, and on where a character ends.
//
// Everything works on bytes: only 'A'..'Z' fold, and no byte above 0x7F is white space, so UTF-8
// sequences pass through untouched. Nothing here depends on the process locale.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace domivo {

// Blank, tab, line feed, carriage return, vertical tab and form feed: isspace() of the "C" locale.
// What configuration lines, number conversions, the CSV reader and handler arguments strip.
inline constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

// Blank, tab, carriage return and line feed: the white space XML allows between markup. Vertical tab
// and form feed are not in it, so an XML-RPC value keeps them.
inline constexpr std::string_view kXmlWhiteSpace = " \t\r\n";

// Whether c is one of the bytes of blanks.
constexpr bool isWhiteSpace(char c, std::string_view blanks = kWhiteSpace) {
  return blanks.find(c) != std::string_view::npos;
}

// s without the bytes of blanks at its start, at its end, or at both. The result views s.
std::string_view trimLeft(std::string_view s, std::string_view blanks = kWhiteSpace);
std::string_view trimRight(std::string_view s, std::string_view blanks = kWhiteSpace);
std::string_view trim(std::string_view s, std::string_view blanks = kWhiteSpace);

// c with 'A'..'Z' turned into 'a'..'z'; every other byte unchanged.
constexpr char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with every byte passed through lowerAscii(char).
std::string lowerAscii(std::string_view text);

// Compares a and b by their lower-cased bytes, taken as unsigned: <0, 0 or >0. A text that is a
// prefix of the other comes first.
int compareCaseless(std::string_view a, std::string_view b);

// Whether c continues a UTF-8 sequence (10xxxxxx): a cut just before it would split a character.
constexpr bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset just past the first n characters of text from byte start (a character is a byte
// that does not continue a sequence, with the continuation bytes after it); text.size() when fewer
// remain. A cut there never splits a character.
size_t utf8Advance(std::string_view text, size_t start, size_t n);

// The first n characters of text (all of it when it has fewer).
inline std::string_view utf8Prefix(std::string_view text, size_t n) {
  return text.substr(0, utf8Advance(text, 0, n));
}

// The number of characters of text: its bytes that do not continue a sequence.
size_t utf8Length(std::string_view text);

// Where to cut text so that the first part has at most maxBytes bytes: text.size() when it is no
// longer; else the last offset at or before maxBytes that does not split a character, or maxBytes
// itself when there is none above 0 (text that is not UTF-8 is cut where the limit says).
size_t utf8CutAtMost(std::string_view text, size_t maxBytes);

// The text made safe to place in HTML, as element content or inside a quoted or unquoted attribute
// value: & < > " ' become &amp; &lt; &gt; &quot; &#39;. Every other byte, UTF-8 included, is kept.
std::string htmlEscape(std::string_view text);

// The pieces of text between the separators, as a text's own split(sep) gives them: n separators
// give n + 1 pieces, empty ones included ("" gives one empty piece).
std::vector<std::string> splitAt(std::string_view text, char sep);

// "host", "host:port", "[v6]" or "[v6]:port" (a Host field, a URL's authority, a server setting) taken
// apart: the host as written (brackets kept, not checked further) and the port, 0 when none is given.
// Nothing when a bracket is not closed, anything but ":port" follows it, or a port is not 1..65535 in
// decimal digits.
struct HostAndPort {
  std::string_view host;
  int port = 0;
};
std::optional<HostAndPort> splitHostPort(std::string_view text);

}  // namespace domivo
