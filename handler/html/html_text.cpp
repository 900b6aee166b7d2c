/*
 * Reduces a client's colour value to a form that can stand in markup, answering "black" for
 * whatever fits neither accepted shape.
 */
#include "handler/html/html_text.h"

#include <cctype>
#include <cstddef>

namespace domivo::handler::html {
namespace {

constexpr std::size_t kLongestColourName = 32;

}  // namespace

std::string safeColour(const Value& colour) {
  static const std::string kBlack = "black";
  if (!colour.isString()) return kBlack;
  const std::string& text = colour.asString();
  if (text.empty()) return kBlack;
  if (text[0] == '#') {
    // The "#" is not counted: "#1a2b3c" has 6 digits and passes, "#12345" has 5 and gives black.
    const std::size_t digits = text.size() - 1;
    if (digits != 3 && digits != 4 && digits != 6 && digits != 8) return kBlack;
    for (std::size_t i = 1; i < text.size(); ++i) {
      // The cast matters: a negative char passed to isxdigit is undefined behaviour.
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
