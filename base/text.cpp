/*
 * Trims byte strings, folds ASCII case and escapes text for HTML. The trimming functions return
 * views into the caller's text, so that text must outlive them, while folding and escaping build
 * new strings. A caseless comparison folds one byte pair at a time and allocates nothing.
 */
#include "base/text.h"

#include <algorithm>

namespace domivo {

std::string_view trimLeft(std::string_view s, std::string_view blanks) {
  size_t b = s.find_first_not_of(blanks);
  // When every byte is blank the result is an empty view at the end of s.
  return b == std::string_view::npos ? s.substr(s.size()) : s.substr(b);
}

std::string_view trimRight(std::string_view s, std::string_view blanks) {
  size_t e = s.find_last_not_of(blanks);
  return e == std::string_view::npos ? s.substr(0, 0) : s.substr(0, e + 1);
}

std::string_view trim(std::string_view s, std::string_view blanks) {
  return trimRight(trimLeft(s, blanks), blanks);
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

int compareCaseless(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The unsigned cast makes byte 0xC3 sort after 'z' even where char is signed.
    auto x = static_cast<unsigned char>(lowerAscii(a[i]));
    auto y = static_cast<unsigned char>(lowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace domivo
