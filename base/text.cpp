/*
 * Scans text byte by byte to trim, fold, compare, escape, cut and split it. The trims and
 * splitHostPort() return views into the caller's text, which must outlive them, while
 * lowerAscii(), htmlEscape() and splitAt() build strings of their own. The UTF-8 functions only
 * tell continuation bytes from the rest, so malformed text is still counted and cut;
 * splitHostPort() alone reports bad input, by an empty optional.
 */
#include "base/text.h"

#include <algorithm>

namespace domivo {

std::string_view trimLeft(std::string_view s, std::string_view blanks) {
  size_t b = s.find_first_not_of(blanks);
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

size_t utf8Advance(std::string_view text, size_t start, size_t n) {
  size_t end = start;
  for (size_t chars = 0; chars < n && end < text.size(); ++chars) {
    // Takes the byte at end whatever it is, so even a start inside a character moves forward.
    ++end;
    while (end < text.size() && isUtf8Continuation(text[end])) ++end;
  }
  return end;
}

size_t utf8Length(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    if (!isUtf8Continuation(c)) ++n;
  }
  return n;
}

size_t utf8CutAtMost(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  // text[cut] is in range below because text is longer than maxBytes. For the three bytes of "aé"
  // and a limit of 2, text[2] continues the é, so the cut falls back to 1.
  size_t cut = maxBytes;
  while (cut > 0 && isUtf8Continuation(text[cut])) --cut;
  return cut == 0 ? maxBytes : cut;
}

std::vector<std::string> splitAt(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find(sep); at != std::string_view::npos; at = text.find(sep, start)) {
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  // Runs even when the text ends in a separator, where start equals text.size(): "a," gives "a"
  // and "".
  parts.emplace_back(text.substr(start));
  return parts;
}

std::optional<HostAndPort> splitHostPort(std::string_view text) {
  std::string_view host = text;
  std::string_view port;
  bool hasPort = false;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(0, close + 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      hasPort = true;
    }
  } else if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
    // An IPv6 address without brackets fails below: "::1" splits at its first colon, leaving ":1"
    // as a port that is not all digits.
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    hasPort = true;
  }
  HostAndPort out{host, 0};
  if (hasPort) {
    // Five digits at most keep the sum below 100000, so it cannot overflow before the range check.
    if (port.empty() || port.size() > 5) return std::nullopt;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      out.port = out.port * 10 + (c - '0');
    }
    if (out.port < 1 || out.port > 65535) return std::nullopt;
  }
  return out;
}

}  // namespace domivo
