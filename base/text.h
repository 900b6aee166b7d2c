// Text helpers every layer shares: trimming white space and ASCII case folding. There is one copy of
// each, so every caller agrees on what counts as white space and on what "without regard to case"
// means.
//
// Everything works on bytes: only 'A'..'Z' fold, and no byte above 0x7F is white space, so UTF-8
// sequences pass through untouched. Nothing here depends on the process locale.
#pragma once

#include <string>
#include <string_view>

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

// The text made safe to place in HTML, as element content or inside a quoted or unquoted attribute
// value: & < > " ' become &amp; &lt; &gt; &quot; &#39;. Every other byte, UTF-8 included, is kept.
std::string htmlEscape(std::string_view text);

}  // namespace domivo
