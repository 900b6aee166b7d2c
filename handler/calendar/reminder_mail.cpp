// The calendar's mail operations: sender threads, reminders and daily digests, memos.
#include "handler/calendar/reminder_mail.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "base/failure.h"
#include "base/text.h"
#include "domain/calendar/family.h"
#include "handler/calendar/calendar_handler.h"
#include "handler/calendar/mail_settings.h"
#include "handler/calendar/vcalendar.h"
#include "odb/root_keys.h"
#include "records/calendar/entry_walk.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_obj.h"
#include "records/calendar/occurrences.h"
#include "records/root_keys.h"

namespace domivo::handler::calendar {
namespace {

// Texts these operations write.
constexpr const char* kRemindermailFailed = "Inside CalendarHandler's remindermail() Method...";
constexpr const char* kMemoSentLine = "Mail from Memo Sent";
constexpr const char* kMemoSent = "Message Sent";
constexpr const char* kNoSettings = "false";
constexpr const char* kReminderHead = "USER NAME :\t\t";
constexpr const char* kReminderMailLine = "\t\t\t\t THIS IS TO REMIND YOU THE FOLLOWING  EVENT\n";
constexpr const char* kReminderSmsLine = "\t\t\t\t THIS IS TO REMIND YOU THE FOLLOWING  EVENTS BY SMS\n";
constexpr const char* kScheduledAt = " scheduled at ";
constexpr const char* kEveryoneToday = "WHAT EVERYONE IS DOING TODAY \n";
constexpr const char* kRule = "------------------------------\n";
constexpr const char* kMemoSubject = "Message";
// What the entries left out of a mail name as the mail (records/calendar/entry_walk.h).
constexpr const char* kDigestName = "daily digest";
constexpr const char* kReminderName = "reminder";

// This and kRemind are the modes remindermail acts on; with another flag text it queues no mail.
constexpr const char* kDailyView = "dailyview";
constexpr const char* kRemind = "remind";
constexpr const char* kChoreTag = "Chore";

bool isBlank(const std::string& s) { return trim(s).empty(); }

// One entry of a member's digest, read from its field map.
struct DigestEntry {
  std::string start;
  std::string title;
  int key;            // timeKey(start)
  std::string block;  // its event block of the attachment
};

records::EventListPtr eventContainer() REQUIRES(odb::storeMutex()) {
  const Value events = rootValueOrNothing(records::kEvents);
  if (events.isNone()) throw KeyError("'Events'");
  return events.as<records::EventListObj>();
}

// A member's day view for today (local), as field maps. The day is asked as the pages ask it: two-digit
// day and month, four-digit year.
std::vector<Value> todayOf(records::EventListObj& events, const Value& member) REQUIRES(odb::storeMutex()) {
  const std::tm today = clock::localTime(clock::now());
  const std::string mdy = records::dateText(today.tm_mon + 1, today.tm_mday, today.tm_year + 1900);
  const Value view = events.getEventsForDateAndFilter(Value::newList({member}), mdy.substr(3, 2),
                                                      mdy.substr(0, 2), mdy.substr(6), "all");
  if (!view.isList()) return {};
  return view.asList()->items();
}

// The default given to get makes a missing key read as "", so callers need to test for blank text
// only.
std::string field(const Value& map, const char* key) {
  return textOfValue(readMap(map).get(Value(key), Value()));
}

// Minutes since midnight of an entry's start time, or -1 when it has none (or none that reads).
int timeKey(const std::string& startTime) {
  // -1 is below every real start minute (midnight is 0), so entries without a time sort to the top
  // of a member's list.
  if (isBlank(startTime)) return -1;
  try {
    return minutesOfDay(startTime);
  } catch (const Error&) {
    // An unreadable time must not throw out of the sort's comparison and end the whole digest;
    // such an entry sorts with the untimed ones.
    return -1;
  }
}

// The digest of all members: each member with entries today, their entries ordered by start time.
// Answers whether any entry was written.
bool everyoneDigest(const FailureSink& log, records::EventListObj& events, const std::vector<Value>& family,
                    std::string& text, std::string& attachment) REQUIRES(odb::storeMutex()) {
  bool any = false;
  for (const Value& f : family) {
    std::vector<Value> view = todayOf(events, f);
    if (view.empty()) continue;
    // Each entry read once, its attachment block made with it, so that one that cannot be read is
    // left out before anything of it is written.
    std::vector<DigestEntry> entries;
    for (const Value& entry : view) {
      records::readEntry(log, kDigestName, entry, [&] {
        DigestEntry e{field(entry, "StartTime"), field(entry, "EventName"), 0, ""};
        e.key = timeKey(e.start);
        writeIntoFile(e.block, VcsEvent{e.start, e.title, "", "", "", ""});
        entries.push_back(std::move(e));
      });
    }
    if (entries.empty()) continue;
    text += textOfValue(f) + "\n";
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DigestEntry& a, const DigestEntry& b) { return a.key < b.key; });
    bool untimedBefore = false;
    for (const DigestEntry& e : entries) {
      if (isBlank(e.start)) {
        // A further entry without a time is set off by a leading blank.
        text += (untimedBefore ? " " : "") + e.title + "\n";
        untimedBefore = true;
      } else {
        text += e.title + kScheduledAt + e.start + "\n";
      }
      attachment += e.block;
      any = true;
    }
  }
  return any;
}

// The digest of one member f: a framed list of f's entries today. Answers whether any was written.
bool memberDigest(const FailureSink& log, records::EventListObj& events, const Value& f, std::string& text,
                  std::string& attachment) REQUIRES(odb::storeMutex()) {
  bool any = false;
  text += kEveryoneToday;
  text += kRule;
  text += textOfValue(f) + "\n";
  for (const Value& entry : todayOf(events, f)) {
    records::readEntry(log, kDigestName, entry, [&] {
      const std::string start = field(entry, "StartTime");
      const std::string title = field(entry, "EventName");
      writeIntoFile(attachment, VcsEvent{start, title, "", "", "", ""});  // adds all or nothing
      text += start + "\t\t" + title + "\n";
      any = true;
    });
  }
  text += "\n";
  text += kRule;
  return any;
}

// Whether a stored entry is one a reminder speaks of: it has a start time, is not a holiday list item
// and is not a chore.
bool remindable(const records::EventObj& entry, const Value& fields) {
  // reminderflag does not look at the entry's own time, so this is the test that keeps untimed
  // entries out of a reminder.
  if (isBlank(field(fields, "StartTime"))) return false;
  if (readMap(fields).get(Value("Holiday"), Value()).isIntOne()) return false;
  const Value tag = entry.typeTag();
  // An entry whose tag is not a text passes as no chore.
  return !(tag.isString() && tag.asString() == kChoreTag);
}

}  // namespace

ReminderTexts reminderTexts(const Value& member, const std::vector<ReminderLine>& lines) {
  const std::string head = kReminderHead + textOfValue(member) + "\n";
  ReminderTexts texts{head + kReminderMailLine, head + kReminderSmsLine, getVcsHeader()};
  for (const ReminderLine& line : lines) {
    writeIntoFile(texts.attachment, VcsEvent{line.startTime, line.title, "", "", "", ""});
    const std::string text = line.startTime + "\t\t" + line.title + "\n";
    texts.mail += text;
    texts.sms += text;
  }
  closeVcs(texts.attachment);
  return texts;
}

std::vector<MailRequest> reminderRequests(const Value& member, const Value& reminderEntry,
                                          const Value& settingEntry, const std::vector<ReminderLine>& lines) {
  const bool byMail = isYes(reminderEntry, "sendemail");
  const bool bySms = isYes(reminderEntry, "sendsms");
  if (lines.empty() || (!byMail && !bySms)) return {};
  ReminderTexts texts = reminderTexts(member, lines);
  const MailAccount account = accountOf(settingEntry);
  const std::string mailadd = entryText(reminderEntry, "mailadd");
  std::vector<MailRequest> requests;
  if (bySms) {
    // As smsMail() queues a text message.
    requests.push_back(MailRequest{
        std::string(trim(mailadd)), std::string(trim(entryText(reminderEntry, "phoneProvidermail"))),
        std::move(texts.sms), account.server, account.login, account.password, kSmsSubject, ""});
  }
  if (byMail) {
    requests.push_back(MailRequest{"", mailadd, std::move(texts.mail), account.server, account.login,
                                   account.password, "", std::move(texts.attachment)});
  }
  return requests;
}

std::optional<MailRequest> digestRequest(const FailureSink& log, const std::vector<Value>& family,
                                         const Value& member, const Value& reminderEntry,
                                         const Value& settingEntry) {
  if (!isYes(settingEntry, "sendCalView")) return std::nullopt;
  auto events = eventContainer();
  const int64_t scope = readMap(settingEntry).get(Value("userCal")).toInt();
  std::string text;
  std::string attachment = getVcsHeader();
  const bool any =
      scope == 0 ? everyoneDigest(log, *events, family, text, attachment)
                 : memberDigest(log, *events, family.at(static_cast<size_t>(scope - 1)), text, attachment);
  if (!any) return std::nullopt;
  closeVcs(attachment);
  const MailAccount account = accountOf(settingEntry);
  return MailRequest{"",
                     entryText(reminderEntry, "mailadd"),
                     text,
                     account.server,
                     account.login,
                     account.password,
                     "",
                     attachment};
}

Value CalendarHandler::startThread() {
  // Without an outbox the call does nothing and still answers nothing, as on success.
  if (outbox_ != nullptr) outbox_->startThread();
  return Value();
}

Value CalendarHandler::remindermail(const Value& flag, const Value& eventArray) {
  try {
    const std::string mode(trim(textOfValue(flag)));
    const Value reminders = rootValueOrNothing(records::kEmailReminder);
    const Value settings = rootValueOrNothing(records::kSettings);
    if (reminders.isNone() || settings.isNone()) return Value();
    // The family's member list as the primary set-up page holds it (the calendar's one reader of it).
    const std::vector<Value> family =
        domain::calendar::familyMemberValues(domain::StoreToken::heldByDispatcher());

    for (const Value& m : family) {
      const Value reminder = memberEntry(reminders, m);
      if (reminder.isNone()) return Value(0);
      const Value setting = memberEntry(settings, m);

      if (mode == kDailyView) {
        std::optional<MailRequest> digest = digestRequest(log_App.sink(), family, m, reminder, setting);
        if (digest && outbox_ != nullptr) outbox_->post(std::move(*digest));
      } else if (mode == kRemind) {
        if (!isYes(reminder, "sendemail") && !isYes(reminder, "sendsms")) continue;
        auto events = eventContainer();
        const ValueMap& entries = readMap(events->eventList());
        std::vector<ReminderLine> lines;
        const std::string ids = textOfValue(eventArray);
        for (size_t from = 0; from <= ids.size();) {
          const size_t comma = std::min(ids.find(',', from), ids.size());
          const Value id(std::string(trim(std::string_view(ids).substr(from, comma - from))));
          from = comma + 1;
          const Value* stored = entries.find(id);
          if (stored == nullptr) continue;
          records::readEntry(log_App.sink(), kReminderName, *stored, [&] {
            const auto entry = stored->as<records::EventObj>();
            const Value fields = entry->toDict();
            if (!remindable(*entry, fields) || !reminderflag(m, reminders, Value())) return;
            ReminderLine line{field(fields, "StartTime"), field(fields, "EventName")};
            std::string block;
            writeIntoFile(block, VcsEvent{line.startTime, line.title, "", "", "", ""});  // throws: left out
            lines.push_back(std::move(line));
          });
        }
        std::vector<MailRequest> requests = reminderRequests(m, reminder, setting, lines);
        for (MailRequest& request : requests) {
          if (request.subject == kSmsSubject) {
            smsMail(outbox_, log_App,
                    textMessage(request.sender, request.recipient, request.message, accountOf(setting)));
          } else if (outbox_ != nullptr) {
            outbox_->post(std::move(request));
          }
        }
      }
    }
    return Value();
  } catch (const std::exception& e) {
    toConsole(kRemindermailFailed);
    toConsole(describe(e));
    return Value();
  }
}

Value CalendarHandler::sendMailFromMemo(const Value& mailReceiversArr, const Value& senderArr,
                                        const Value& msg, const Value& subject) {
  const Value reminders = rootValueOrNothing(records::kEmailReminder);
  if (reminders.isNone()) return Value(kNoSettings);
  const Value settings = rootValueOrNothing(records::kSettings);
  const bool sms = trim(textOfValue(subject)) == kSmsSubject;
  const std::string message = textOfValue(msg);
  const ValueList& senders = readList(senderArr);
  const ValueList& receivers = readList(mailReceiversArr);
  for (size_t i = 0; i < senders.size(); ++i) {
    try {
      const Value name(lowerAscii(textOfValue(senders.at(static_cast<int64_t>(i)))));
      const Value reminder = readMap(reminders).get(name);
      const std::string from = entryText(reminder, "mailadd");
      const MailAccount account = accountOf(readMap(settings).get(name));
      if (sms) {
        const std::string to = lowerAscii(trim(textOfValue(receivers.at(static_cast<int64_t>(i)))));
        smsMail(outbox_, log_App, textMessage(from, to, message, account));
        continue;
      }
      for (const Value& receiver : receivers) {
        if (outbox_ == nullptr) break;
        outbox_->post(MailRequest{from, textOfValue(receiver), message, account.server, account.login,
                                  account.password, kMemoSubject, ""});
      }
    } catch (const std::exception& e) {
      // A sender without settings is skipped; the others still send.
      toConsole(describe(e));
    }
  }
  toConsole(kMemoSentLine);
  return Value(kMemoSent);
}

}  // namespace domivo::handler::calendar
