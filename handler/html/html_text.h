// The colours the HTML pages allow into markup. (The pages are cut into pieces by base/pieces.h and
// entry texts to a number of characters by base/text.h.)
#pragma once

#include <string>

#include "base/value.h"

namespace domivo::handler::html {

// The colour as it may be placed in markup: a colour name (ASCII letters only) or "#" and 3, 4, 6 or 8
// hexadecimal digits; anything else is "black".
std::string safeColour(const Value& colour);

}  // namespace domivo::handler::html
