// Address lines as the set-up pages send them: a street line, then "city, state zip"
// ("Springfield, IL 62704").
#pragma once

#include "base/value.h"

namespace domivo::handler::setup {

// A map with "Street", "City" and "State" ("" each by default): no lines leave all three "", one line
// is the street, and with two or more the second line gives the city (the text before its first
// comma, stripped) and the state (the first word of the text after that comma, stripped). Throws
// IndexError when the second line has no comma, TypeError when lines is not a list of texts.
Value splitAddressLines(const Value& lines);

}  // namespace domivo::handler::setup
