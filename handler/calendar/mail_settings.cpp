#include "handler/calendar/mail_settings.h"

#include <ctime>
#include <exception>

#include "base/clock.h"
#include "base/errors.h"
#include "base/failure.h"
#include "base/text.h"
#include "handler/calendar/vcalendar.h"
#include "odb/root_keys.h"
#include "records/root_keys.h"
#include "records/setup/password_protection.h"

namespace domivo::handler::calendar {
namespace {

constexpr const char* kSmsMailFailed = "Exception in smsMail method of CalendarHandler...";
constexpr const char* kSmsServerTrace = "info : smsMail server : ";
constexpr const char* kSmsLoginTrace = "info : smsMail login : ";
constexpr const char* kYes = "yes";
constexpr const char* kTrue = "true";

// Indexed by tm_wday, so Sunday must stay first; stored day lists are compared with these exact
// spellings.
constexpr const char* kDayCodes[] = {"Su", "M", "Tu", "W", "Th", "F", "Sa"};

std::string trimmed(const Value& v) { return std::string(trim(textOfValue(v))); }

}  // namespace

std::string textOfValue(const Value& v) { return v.isNone() ? std::string() : v.str(); }

Value rootValueOrNothing(const char* key) {
  auto root = odb::storeRoot();
  return root->has_key(key) ? root->getItem(key) : Value();
}

Value memberEntry(const Value& settingsMap, const Value& name) {
  if (!settingsMap.isMap()) return Value();
  // The keys are lower-case, so the name is lowered before the look-up: "Anna" finds "anna".
  const Value* entry = readMap(settingsMap).find(Value(lowerAscii(textOfValue(name))));
  return entry == nullptr ? Value() : *entry;
}

std::string entryText(const Value& entry, const char* key) {
  if (!entry.isMap()) return "";
  const Value* v = readMap(entry).find(Value(key));
  return v != nullptr && v->isString() ? v->asString() : "";
}

// The match is exact: "Yes" or "yes " counts as no, and so does a missing entry.
bool isYes(const Value& entry, const char* key) { return entryText(entry, key) == kYes; }

MailAccount accountOf(const Value& settingsEntry) {
  MailAccount account{std::string(trim(entryText(settingsEntry, "servername"))),
                      std::string(trim(entryText(settingsEntry, "smtpuname"))), ""};
  const std::string sealed = entryText(settingsEntry, "smtppassw");
  if (!sealed.empty()) {
    // A password that cannot be opened logs in as an empty one; the server refuses it.
    account.password = std::string(trim(records::unprotectPassword(sealed).value_or("")));
  }
  return account;
}

// The second modulo brings negative numbers into range: -1 stays -1, becomes 6 and gives "Sa"; 8
// gives 1, "M".
std::string dayCode(int weekday) { return kDayCodes[((weekday % 7) + 7) % 7]; }

bool reminderflag(const Value& user, const Value& reminderDetHash, const Value& timeflag) {
  const Value entry = memberEntry(reminderDetHash, user);
  if (entry.isNone()) throw KeyError("'" + lowerAscii(textOfValue(user)) + "'");
  // Whatever is not exactly "true" selects "mailtimeval", including the nothing that remindermail
  // passes.
  const char* key = textOfValue(timeflag) == kTrue ? "senttimeval" : "mailtimeval";
  const Value setting = readMap(entry).get(Value(key));
  const ValueList& pair = readList(setting);
  const Value& days = pair.at(0);
  const Value& times = pair.at(1);

  const std::tm now = clock::localTime(clock::now());
  const std::string today = dayCode(now.tm_wday);
  const int minute = now.tm_hour * 60 + now.tm_min;

  std::vector<std::string> timeTexts;
  if (times.isList()) {
    for (const Value& t : readList(times)) timeTexts.push_back(textOfValue(t));
  } else {
    timeTexts.push_back(textOfValue(times));
  }
  for (const Value& day : readList(days)) {
    if (trim(textOfValue(day)) != today) continue;
    // The caller has to ask within that minute: a time of 8:00 matches at minute 480 and no longer
    // at 481.
    if (timeTexts.size() == 1 && minutesOfDay(timeTexts[0]) == minute) return true;
    // Both comparisons are strict, so 8:00 to 9:00 matches minutes 481 to 539. A list with no
    // time, or with more than two, matches nothing.
    if (timeTexts.size() == 2 && minutesOfDay(timeTexts[0]) < minute && minute < minutesOfDay(timeTexts[1])) {
      return true;
    }
  }
  return false;
}

Value textMessage(const std::string& from, const std::string& to, const std::string& message,
                  const MailAccount& account) {
  return Value::newMap({{"from", from},
                        {"emailAddress", to},
                        {"message", message},
                        {"servername", account.server},
                        {"smtpuname", account.login},
                        {"smtppassw", account.password}});
}

Value smsMail(MailOutbox* outbox, applog::Log& log, const Value& testMailArr) {
  try {
    if (rootValueOrNothing(records::kEmailReminder).isNone()) return Value(3);
    const ValueMap& args = readMap(testMailArr);
    MailRequest request{trimmed(args.get(Value("from"))),
                        trimmed(args.get(Value("emailAddress"))),
                        textOfValue(args.get(Value("message"))),
                        trimmed(args.get(Value("servername"))),
                        trimmed(args.get(Value("smtpuname"))),
                        trimmed(args.get(Value("smtppassw"))),
                        kSmsSubject,
                        ""};
    log.write(kSmsServerTrace + request.server);
    log.write(kSmsLoginTrace + request.login);
    if (outbox != nullptr) outbox->post(std::move(request));
    return Value();
  } catch (const std::exception& e) {
    toConsole(kSmsMailFailed);
    toConsole(describe(e));
    return Value(3);
  }
}

}  // namespace domivo::handler::calendar
