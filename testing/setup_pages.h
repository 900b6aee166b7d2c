// Page values the set-up handler's tests send, as the family's pages would.
#pragma once

#include <initializer_list>

#include "base/value.h"

namespace domivo::testsupport {

// A list of texts.
Value texts(std::initializer_list<const char*> items);

// The primary page ("familyinfo") of a family of these members, with every entry the save reads.
Value primaryPage(const Value& names, const char* password = "pw-123");

}  // namespace domivo::testsupport
