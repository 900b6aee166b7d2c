// Feeds arbitrary texts to the calendar's date reading and month expansion: the first two bytes pick
// the month and year asked for, the rest is split at line feeds into start date, end date, repeat type,
// day selection and a time. Every input may be refused with a ValueError or TypeError, but must never
// crash, and what is answered must be a day of the asked month, each at most once, never on a day the
// quick range test rules out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/value.h"
#include "records/calendar/occurrences.h"

namespace {

std::vector<std::string> fieldsOf(std::string_view text, size_t count) {
  std::vector<std::string> out;
  while (out.size() + 1 < count) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) break;
    out.emplace_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  out.emplace_back(text);
  out.resize(count);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo;
  using namespace domivo::records;
  if (size < 2) return 0;
  const int month = 1 + data[0] % 12;
  const int year = 1995 + data[1] % 40;
  const std::vector<std::string> f =
      fieldsOf(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2), 5);

  for (const std::string& text : f) {
    try {
      const DateReading r = readDate(text);
      if (r.month < 0 || r.month > 99 || r.day < 0 || r.day > 99 || r.year < 0 || r.year > 9999) std::abort();
      if (dateText(r.month, r.day, r.year).size() != 10) std::abort();
    } catch (const ValueError&) {
    }
    if (daySelection(text).count() > 7) std::abort();
    (void)getDayNumber(text);
    (void)getMonthNumber(text);
    (void)formatTime(text);
    try {
      (void)parseDateFrmStr(text);
    } catch (const ValueError&) {
    }
  }

  try {
    const std::vector<int> days = expandMonth(f[0], f[1], f[2], f[3], month, year);
    for (int d : days) {
      if (d < 1 || d > 31) std::abort();
    }
    std::vector<int> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) std::abort();
    if (!days.empty() && !mayFallIn(f[0], f[1], month, year)) std::abort();
  } catch (const ValueError&) {
  } catch (const TypeError&) {
  }

  Value fieldMap =
      Value::newMap({{"StartDate", f[0]}, {"StartTime", f[4]}, {"EndTime", f[4]}, {"EndDate", f[1]}});
  const Value occurrence = occurrenceOn(cloneObj(fieldMap), dateText(month, 1, year));
  if (occurrence.asMap()->get("StartDate").asString().size() != 10) std::abort();
  return 0;
}
