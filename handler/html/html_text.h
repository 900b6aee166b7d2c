// Text rules shared by the HTML pages: cutting a page into pieces the client joins again, cutting an
// entry's text to a number of characters, and the colours allowed into markup.
//
// Lengths are counted in characters (UTF-8 code points), never bytes, so no cut ends inside a UTF-8
// sequence and every piece stays a valid XML-RPC string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/value.h"

namespace domivo::handler::html {

// Characters per piece of a page.
inline constexpr std::size_t kPieceChars = 4095;

// FormArray: the text as consecutive pieces of at most kPieceChars characters, in order; an empty text
// gives an empty list. A cut that would fall inside a character reference ("&amp;", "&#39;",
// "&nbsp;") moves to just before its "&", so a piece never ends inside an escape.
Value formArray(std::string_view text);

// The first n characters of text (all of it when it has fewer).
std::string firstChars(std::string_view text, std::size_t n);

// The number of characters of text.
std::size_t charCount(std::string_view text);

// The colour as it may be placed in markup: a colour name (ASCII letters only) or "#" and 3, 4, 6 or 8
// hexadecimal digits; anything else is "black".
std::string safeColour(const Value& colour);

}  // namespace domivo::handler::html
