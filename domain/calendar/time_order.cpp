#include "domain/calendar/time_order.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/text.h"
#include "records/calendar/entry_walk.h"

namespace domivo::domain::calendar {
namespace {

// What the entries left out of the ordering name it as (records/calendar/entry_walk.h).
constexpr const char* kOrderingName = "time ordering";
const Value kStartTimeKey("StartTime");

// A timed occurrence of the day being ordered. The ordering moves only (key, position) pairs, never the
// occurrences, so its cost per comparison stays that of two integers.
struct Timed {
  std::size_t at;        // position in the day as given
  std::string restored;  // the start time to write back; empty when the map already holds it
};

struct Slot {
  int64_t key;
  std::size_t at;  // position among the group's timed occurrences
};

// The integer part of 100 x the start time read as a number, minus 1200 from 12:00 on. A decimal text
// such as 1.15 has no exact binary value (100 x 1.15 is 114.999...), so a product within a millionth
// of a whole number counts as that number.
int64_t orderKey(const std::string& working, const std::string& original) {
  const double x = Value(working).toDouble();
  if (!std::isfinite(x) || std::fabs(x) > 1e12) throw ValueError("invalid start time: '" + original + "'");
  double scaled = x * 100.0;
  const double nearest = std::round(scaled);
  if (std::fabs(scaled - nearest) < 1e-6) scaled = nearest;
  int64_t key = static_cast<int64_t>(std::trunc(scaled));
  if (key >= 1200) key -= 1200;
  return key;
}

void exchangeSort(std::vector<Slot>& group) {
  for (std::size_t i = 0; i + 1 < group.size(); ++i) {
    for (std::size_t j = i + 1; j < group.size(); ++j) {
      if (group[i].key >= group[j].key) std::swap(group[i], group[j]);
    }
  }
}

}  // namespace

std::vector<Occurrence> orderByTime(std::vector<Occurrence> day, LeftOut& leftOut) {
  const FailureSink collect = [&leftOut](const std::string& line) { leftOut.push_back(line); };
  std::vector<std::size_t> untimed;
  std::vector<Timed> timed[2];  // a.m., p.m.
  std::vector<Slot> order[2];
  for (std::size_t at = 0; at < day.size(); ++at) {
    const Occurrence& o = day[at];
    records::readEntry(collect, kOrderingName, o.fields, [&] {
      // The start time is looked up once: what is written back is decided here and written below.
      const ValueMap& m = *o.fields.asMap();
      const Value* time = m.find(kStartTimeKey);
      const std::string given = time == nullptr    ? std::string()
                                : time->isString() ? time->asString()
                                                   : time->str();
      const std::string lowered = lowerAscii(given);
      const char marker = lowered.find('a') != std::string::npos   ? 'a'
                          : lowered.find('p') != std::string::npos ? 'p'
                                                                   : 0;
      if (marker == 0) {
        untimed.push_back(at);
        return;
      }
      std::string working;
      working.reserve(lowered.size());
      for (char c : lowered) {
        if (c != marker) working += c == ':' ? '.' : c;
      }
      const int64_t key = orderKey(working, given);
      std::string restored = std::move(working);
      for (char& c : restored) {
        if (c == '.') c = ':';
      }
      restored += marker;
      // Most start times are already written this way; a field map is only changed where it differs.
      if (time->isString() && time->asString() == restored) restored.clear();
      const int half = marker == 'a' ? 0 : 1;
      order[half].push_back(Slot{key, timed[half].size()});
      timed[half].push_back(Timed{at, std::move(restored)});
    });
  }
  // Only now are the start times rewritten, so a failure before this point leaves them as given.
  std::vector<Occurrence> ordered;
  ordered.reserve(day.size());
  for (std::size_t at : untimed) ordered.push_back(std::move(day[at]));
  for (int half = 0; half < 2; ++half) {
    exchangeSort(order[half]);
    for (const Slot& slot : order[half]) {
      Timed& t = timed[half][slot.at];
      Occurrence& o = day[t.at];
      if (!t.restored.empty()) o.fields.asMap()->set(kStartTimeKey, std::move(t.restored));
      ordered.push_back(std::move(o));
    }
  }
  return ordered;
}

}  // namespace domivo::domain::calendar
