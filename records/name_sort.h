// Ordering of name lists without regard to case: the address book's contact keys and the list of
// known locations are kept ascending by their ASCII-lower-cased bytes (compareCaseless).
#pragma once

#include <string>
#include <string_view>

#include "base/value.h"

namespace domivo::records {

// Sorts a list of texts ascending without regard to case, in place; TypeError when an element is not
// a text. Entries that differ only in case keep their relative order.
void sortCaseless(ValueList& names);

// Whether the list is ascending without regard to case (every element a text).
bool isSortedCaseless(const ValueList& names);

// Inserts name into a list that is ascending without regard to case, keeping it so (after any entries
// equal to it without regard to case).
void insertCaseless(ValueList& names, const std::string& name);

// The index range [first, last) of the entries whose lower-cased form begins with prefix, in a list
// that is ascending without regard to case. The prefix is used as it is, so capitals in it match
// nothing. An empty prefix gives the whole list.
std::pair<size_t, size_t> prefixRangeCaseless(const ValueList& names, std::string_view prefix);

}  // namespace domivo::records
