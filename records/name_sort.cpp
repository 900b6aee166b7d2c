/*
 * Sorts, checks, extends and searches name lists by one caseless order. The binary searches for
 * inserting and for prefix ranges rely on that order already holding, which sortCaseless()
 * establishes and isSortedCaseless() tests.
 */
#include "records/name_sort.h"

#include <algorithm>

#include "base/text.h"

namespace domivo::records {
namespace {

bool lessCaseless(const Value& a, const Value& b) { return compareCaseless(a.asString(), b.asString()) < 0; }

// Compares the lower-cased first prefix.size() bytes of name with prefix (bytes of the prefix are
// taken as they are).
int compareHead(std::string_view name, std::string_view prefix) {
  size_t n = std::min(name.size(), prefix.size());
  for (size_t i = 0; i < n; ++i) {
    auto a = static_cast<unsigned char>(lowerAscii(name[i]));
    auto b = static_cast<unsigned char>(prefix[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // Reached when the shared bytes agree: against "park", the name "par" gives -1 because it ends
  // too soon, and "parking" gives 0.
  return name.size() < prefix.size() ? -1 : 0;
}

}  // namespace

void sortCaseless(ValueList& names) {
  for (const Value& v : names) v.asString();  // TypeError before anything moves
  std::stable_sort(names.begin(), names.end(), lessCaseless);
}

bool isSortedCaseless(const ValueList& names) {
  for (size_t i = 1; i < names.size(); ++i) {
    // Only a strictly smaller successor breaks the order, so equal neighbours pass, as do empty
    // and one-element lists.
    if (lessCaseless(names.items()[i], names.items()[i - 1])) return false;
  }
  return true;
}

void insertCaseless(ValueList& names, const std::string& name) {
  auto pos = std::upper_bound(names.begin(), names.end(), name, [](const std::string& n, const Value& v) {
    return compareCaseless(n, v.asString()) < 0;
  });
  names.items().insert(pos, Value(name));
}

std::pair<size_t, size_t> prefixRangeCaseless(const ValueList& names, std::string_view prefix) {
  const auto& items = names.items();
  // Along an ordered list compareHead() gives -1, then 0, then 1, so two binary searches find the
  // borders. For "bank", "park", "parking", "school" and the prefix "park" the result is {1, 3};
  // with no match both indexes are equal.
  auto first = std::partition_point(items.begin(), items.end(),
                                    [&](const Value& v) { return compareHead(v.asString(), prefix) < 0; });
  auto last = std::partition_point(first, items.end(),
                                   [&](const Value& v) { return compareHead(v.asString(), prefix) == 0; });
  return {static_cast<size_t>(first - items.begin()), static_cast<size_t>(last - items.begin())};
}

}  // namespace domivo::records
