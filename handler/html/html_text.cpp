/*
 * Cuts UTF-8 text by characters and filters colours before they go into markup. Cutting rests on
 * one helper that turns a character count into a byte offset; formArray then moves that offset
 * back when it would split a character reference. Sizes and offsets inside the file are bytes,
 * while the limits callers pass are characters.
 */
#include "handler/html/html_text.h"

#include <cctype>

namespace domivo::handler::html {
namespace {

constexpr std::size_t kLongestReference = 10;  // "&#1114111;" is the longest one the pages hold
constexpr std::size_t kLongestColourName = 32;

// UTF-8 continuation bytes have the form 10xxxxxx. In the two-byte letter C3 A9, A9 masked with C0
// gives 80, so it belongs to the byte before it.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset just past the first n characters of text from start.
std::size_t advanceChars(std::string_view text, std::size_t start, std::size_t n) {
  std::size_t end = start;
  for (std::size_t chars = 0; chars < n && end < text.size(); ++chars) {
    ++end;
    while (end < text.size() && isContinuation(text[end])) ++end;
  }
  return end;
}

bool isReferenceChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '#'; }

// When the cut at `end` falls inside a character reference that starts after `start`, the offset of
// its "&"; otherwise end.
std::size_t cutOutsideReference(std::string_view text, std::size_t start, std::size_t end) {
  if (end >= text.size()) return end;
  // An "&" further back than the longest reference cannot still be open at the cut, so with end
  // 4095 and start 0 the earliest candidate is 4085.
  const std::size_t from = end > start + kLongestReference ? end - kLongestReference : start;
  const std::size_t amp = text.rfind('&', end - 1);
  // An "&" at start itself is left alone, because returning start would give an empty piece and
  // formArray would never advance.
  if (amp == std::string_view::npos || amp < from || amp <= start) return end;
  // A semicolon or space in between means the reference is already closed or was a bare ampersand,
  // so the cut can stay.
  for (std::size_t i = amp + 1; i < end; ++i) {
    if (!isReferenceChar(text[i])) return end;
  }
  // The reference must close after the cut: "&", reference characters, ";".
  for (std::size_t i = end; i < text.size() && i <= amp + kLongestReference; ++i) {
    // With "&amp;" starting at 4092 and the cut at 4095, the semicolon is found at 4096 and the
    // cut moves to 4092. The text "&;" names nothing and does not count as a reference.
    if (text[i] == ';') return i == amp + 1 ? end : amp;
    if (!isReferenceChar(text[i])) return end;
  }
  return end;
}

}  // namespace

Value formArray(std::string_view text) {
  Value pieces = Value::newList();
  std::size_t start = 0;
  while (start < text.size()) {
    // The next piece starts exactly where this one ends, so joining the pieces gives back the text
    // unchanged.
    const std::size_t end = cutOutsideReference(text, start, advanceChars(text, start, kPieceChars));
    pieces.asList()->append(std::string(text.substr(start, end - start)));
    start = end;
  }
  return pieces;
}

std::string firstChars(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, advanceChars(text, 0, n)));
}

std::size_t charCount(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if (!isContinuation(c)) ++n;
  }
  return n;
}

// The accepted forms cannot hold a quote, space, semicolon or angle bracket, so a colour cannot
// end the attribute it is placed in.
std::string safeColour(const Value& colour) {
  static const std::string kBlack = "black";
  if (!colour.isString()) return kBlack;
  const std::string& text = colour.asString();
  if (text.empty()) return kBlack;
  if (text[0] == '#') {
    const std::size_t digits = text.size() - 1;
    // The count leaves out the "#": "#fff" has 3 digits and passes, "#12345" has 5 and becomes
    // black.
    if (digits != 3 && digits != 4 && digits != 6 && digits != 8) return kBlack;
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return kBlack;
    }
    return text;
  }
  if (text.size() > kLongestColourName) return kBlack;
  for (char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c)) == 0) return kBlack;
  }
  return text;
}

}  // namespace domivo::handler::html
