// The small text rules of the set-up pages' contact import and group matching: phone formatting and
// the name key of a typed full name. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace domivo::handler::setup {

// The last name a contact gets when the name gives none.
inline constexpr const char* kNoLastName = "NoLastName";
// The first name a contact gets when an imported row gives none.
inline constexpr const char* kNoFirstName = "NoFirstName";

// "(508) 555-1234" when the text holds exactly ten decimal digits (whatever else it holds); otherwise
// the text unchanged.
inline std::string formatPhone(std::string_view phone) {
  std::string digits;
  for (char c : phone) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.size() != 10) return std::string(phone);
  return "(" + digits.substr(0, 3) + ") " + digits.substr(3, 3) + "-" + digits.substr(6);
}

struct FullName {
  std::string first;
  std::string last;
};

// A full name split at its last blank, both parts stripped; a name without a blank is a first name
// with the last name kNoLastName. The name is stripped first.
inline FullName splitFullName(std::string_view fullName) {
  const std::string_view name = trim(fullName);
  const size_t blank = name.rfind(' ');
  if (blank == std::string_view::npos) return {std::string(name), kNoLastName};
  return {std::string(trim(name.substr(0, blank))), std::string(trim(name.substr(blank + 1)))};
}

// Last name then first name: the beginning of the keys of that person's contacts.
inline std::string nameKey(std::string_view fullName) {
  FullName parts = splitFullName(fullName);
  return parts.last + parts.first;
}

}  // namespace domivo::handler::setup
