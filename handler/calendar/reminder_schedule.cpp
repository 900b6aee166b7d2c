#include "handler/calendar/reminder_schedule.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>

#include "base/clock.h"
#include "base/errors.h"
#include "base/text.h"
#include "domain/calendar/family.h"
#include "domain/calendar/views.h"
#include "domain/store_token.h"
#include "handler/calendar/mail_settings.h"
#include "handler/calendar/vcalendar.h"
#include "odb/root_keys.h"
#include "records/calendar/occurrences.h"
#include "records/root_keys.h"

namespace domivo::handler::calendar {
namespace {

constexpr const char* kLastRound = "lastRound";
constexpr const char* kSent = "sent";
constexpr const char* kDigestKey = "digest";
// The longest lead: the occurrences a round reads reach this far past its end.
constexpr int kLongestLeadDays = 7;

// Seconds of a local wall-clock time; tm fields may be out of their ranges (mktime normalises).
double localSeconds(std::tm tm) {
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm));
}

std::string dayKey(double day) {
  const std::tm tm = clock::localTime(day);
  return records::dateText(tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
}

// The record of what was sent: a record of its own under the root, so that a round's commit writes
// that record alone. Nothing when absent (or of another kind).
std::shared_ptr<PersistentMap> logRecord() REQUIRES(odb::storeMutex()) {
  auto root = odb::storeRoot();
  if (!root->has_key(records::kReminderLog)) return nullptr;
  const Value& log = root->getItem(records::kReminderLog);
  if (!log.isRecord()) return nullptr;
  return std::dynamic_pointer_cast<PersistentMap>(log.asRecord());
}

const ValueMap* sentMapOrNull() REQUIRES(odb::storeMutex()) {
  auto log = logRecord();
  if (log == nullptr || !log->has_key(kSent)) return nullptr;
  const Value& sent = log->getItem(kSent);
  return sent.isMap() ? &readMap(sent) : nullptr;
}

}  // namespace

std::optional<ReminderLead> reminderLeadOf(std::string_view reminder) {
  const std::string_view text = trim(reminder);
  for (const ReminderLead& lead : kReminderLeads) {
    if (text == lead.text) return lead;
  }
  return std::nullopt;
}

std::optional<ReminderLead> reminderLeadOf(const Value& reminder) {
  if (!reminder.isString()) return std::nullopt;
  return reminderLeadOf(std::string_view(reminder.asString()));
}

std::optional<double> reminderMoment(std::string_view date, std::string_view startTime,
                                     const ReminderLead& lead) {
  try {
    const records::DateReading d = records::readDate(date);
    if (d.year == 0) return std::nullopt;
    const int minutes = minutesOfDay(startTime);
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day - lead.days;
    tm.tm_hour = minutes / 60;
    tm.tm_min = minutes % 60;
    return localSeconds(tm) - 60.0 * lead.minutes;
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string DueReminder::key() const { return entryId + "|" + date + "|" + lowerAscii(textOfValue(member)); }

ReminderMonths monthsFor(double after, double upTo) {
  const std::tm first = clock::localTime(after);
  const std::tm last = clock::localTime(upTo + (kLongestLeadDays + 1) * 86400.0);
  return ReminderMonths{first.tm_mon + 1, first.tm_year + 1900, last.tm_mon + 1, last.tm_year + 1900};
}

std::vector<DueReminder> reminderMoments(const ReminderMonths& months) {
  const domain::StoreToken store = domain::StoreToken::takenHere();
  std::vector<Value> family;
  try {
    family = domain::calendar::familyMemberValues(store);
  } catch (const Error&) {
    return {};  // no household yet
  }
  std::vector<std::string> names;
  for (const Value& m : family) names.push_back(textOfValue(m));
  auto typedName = [&](const std::string& lower) {
    for (const Value& m : family) {
      if (lowerAscii(textOfValue(m)) == lower) return m;
    }
    return Value(lower);
  };

  std::vector<DueReminder> due;
  std::set<std::string> seen;
  for (int month = months.firstMonth, year = months.firstYear;
       year < months.lastYear || (year == months.lastYear && month <= months.lastMonth);) {
    domain::calendar::MonthView view;
    try {
      view = domain::calendar::monthView(store, names, month, year);
    } catch (const Error&) {
      return {};  // no event container yet
    }
    for (int day = 1; day <= 31; ++day) {
      for (const domain::calendar::Occurrence& o : view.on(day)) {
        const std::optional<std::string> reminder = o.reminder();
        const std::optional<ReminderLead> lead =
            reminder ? reminderLeadOf(std::string_view(*reminder)) : std::nullopt;
        if (!lead || o.holidayNumber()) continue;
        const std::optional<std::string> id = o.id();
        const std::optional<std::string> date = o.startDate();
        const std::optional<std::string> start = o.startTime();
        const auto members = o.members();
        if (!id || !date || !start || !members || trim(*start).empty()) continue;
        const std::optional<double> moment = reminderMoment(*date, *start, *lead);
        if (!moment) continue;
        const std::string mdy = records::dateText(month, day, year);
        for (const std::string& member : *members) {
          DueReminder r{*id, mdy, typedName(member), *moment, ReminderLine{*start, o.title().value_or("")}};
          if (seen.insert(r.key()).second) due.push_back(std::move(r));
        }
      }
    }
    if (++month == 13) {
      month = 1;
      ++year;
    }
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const DueReminder& a, const DueReminder& b) { return a.due < b.due; });
  return due;
}

std::vector<DueReminder> dueBetween(const std::vector<DueReminder>& moments, double after, double upTo) {
  std::vector<DueReminder> due;
  for (const DueReminder& r : moments) {
    if (r.due > after && r.due <= upTo) due.push_back(r);
  }
  return due;
}

std::vector<DueReminder> remindersDue(double after, double upTo) {
  return dueBetween(reminderMoments(monthsFor(after, upTo)), after, upTo);
}

std::optional<double> digestMoment(const Value& reminderEntry, double day) {
  try {
    const ValueList& pair = readList(readMap(reminderEntry).get(Value("mailtimeval")));
    const Value& days = pair.at(0);
    const Value& times = pair.at(1);
    std::vector<std::string> timeTexts;
    if (times.isList()) {
      for (const Value& t : readList(times)) timeTexts.push_back(textOfValue(t));
    } else {
      timeTexts.push_back(textOfValue(times));
    }
    if (timeTexts.empty() || timeTexts.size() > 2) return std::nullopt;
    std::tm tm = clock::localTime(day);
    const std::string today = dayCode(tm.tm_wday);
    bool listed = false;
    for (const Value& d : readList(days)) listed = listed || trim(textOfValue(d)) == today;
    if (!listed) return std::nullopt;
    // A window's inside begins one minute after its first time.
    const int minutes = minutesOfDay(timeTexts[0]) + (timeTexts.size() == 2 ? 1 : 0);
    tm.tm_hour = minutes / 60;
    tm.tm_min = minutes % 60;
    tm.tm_sec = 0;
    return localSeconds(tm);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string digestKey(const Value& member, double day) {
  return std::string(kDigestKey) + "|" + lowerAscii(textOfValue(member)) + "|" + dayKey(day);
}

std::optional<double> lastRound() {
  auto log = logRecord();
  if (log == nullptr || !log->has_key(kLastRound)) return std::nullopt;
  const Value& round = log->getItem(kLastRound);
  if (!round.isNumber()) return std::nullopt;
  return round.toDouble();
}

bool wasSent(const std::string& key) {
  const ValueMap* sent = sentMapOrNull();
  return sent != nullptr && sent->has(Value(key));
}

void recordRound(const std::vector<std::pair<std::string, double>>& sent, double round, double forgetBefore) {
  auto log = logRecord();
  if (log == nullptr) {
    log = std::make_shared<PersistentMap>();
    odb::storeRoot()->setItem(records::kReminderLog, Value(log));
  }
  // A fresh map each round: it stays small (a week of reminders), and set() marks the record.
  Value kept = Value::newMap();
  if (const ValueMap* old = sentMapOrNull()) {
    for (const auto& [key, due] : *old) {
      if (due.isNumber() && due.toDouble() >= forgetBefore) kept.asMap()->set(key, due);
    }
  }
  for (const auto& [key, due] : sent) kept.asMap()->set(Value(key), Value(due));
  log->setItem(kSent, std::move(kept));
  log->setItem(kLastRound, Value(round));
}

}  // namespace domivo::handler::calendar
