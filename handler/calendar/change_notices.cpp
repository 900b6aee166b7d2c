/*
 * Turns one calendar change into e-mail and text messages for the entry's members. The public
 * operations each pass a kind string and a positionally filled Change to mailformat, which reads
 * the reminder and settings roots, flattens the entry into plain strings and composes one mail
 * text and one SMS text shared by the members. It then goes through the members, checks each one's
 * settings and queues the messages with odb::afterCommit, so the sending code runs later on
 * captured data. The store mutex is needed throughout, since the roots are read here.
 */
#include "handler/calendar/change_notices.h"

#include <string>
#include <utility>

#include "base/failure.h"
#include "base/text.h"
#include "handler/calendar/mail_settings.h"
#include "handler/calendar/vcalendar.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/root_keys.h"

namespace domivo::handler::calendar {
namespace {

constexpr const char* kMailformatError = "error :  class   calendarHandler ;  method  mailformat ;";
constexpr const char* kNewEntryDescription = "NEW EVENT HAS BEEN ENTERED";

constexpr const char* kCopy = "copyevent";
constexpr const char* kMove = "moveevent";
constexpr const char* kDelete = "deleteevent";
constexpr const char* kNew = "calnewevent";
constexpr const char* kChange = "changeevent";

// A start time counts as empty when it is blank.
std::string startTimeOf(const Value& v) {
  // The trim serves only as the test: "  " gives an empty string, while " 9:00" comes back with
  // its space. The empty result lets part() drop " at " along with the time.
  std::string t = textOfValue(v);
  return trim(t).empty() ? std::string() : t;
}

// A value that is not a list is taken as a single text. With "," the list Ann, Bob gives
// "Ann,Bob", and an empty list gives "". The flag, rather than a test of out, keeps the separator
// after a first item whose text is empty.
std::string joined(const Value& list, const char* separator) {
  if (!list.isList()) return textOfValue(list);
  std::string out;
  bool first = true;
  for (const Value& v : readList(list)) {
    if (!first) out += separator;
    out += textOfValue(v);
    first = false;
  }
  return out;
}

// prefix + value + suffix when value is not empty, else nothing.
std::string part(const char* prefix, const std::string& value, const char* suffix = "") {
  // part(" at ", "9:00") gives " at 9:00"; part(" at ", "") gives "", so no dangling word or dash
  // is left in a sentence.
  return value.empty() ? std::string() : prefix + value + suffix;
}

// The e-mail message and the text message of one notice.
struct Texts {
  std::string mail;
  std::string sms;
};

// The entry as text, converted once so that the wording below can test for emptiness and
// concatenate.
struct Fields {
  std::string title, startTime, endTime, startDate, endDate, members;
};

// The common run: [title ", "] ["scheduled for " date] [" at " start] ["-" end].
std::string scheduleOf(const Fields& f) {
  // Title "Lunch", date "May 3" and times "12:00" and "13:00" give "Lunch, scheduled for May 3 at
  // 12:00-13:00"; without times it ends after the date.
  return part("", f.title, ", ") + part("scheduled for ", f.startDate) + part(" at ", f.startTime) +
         part("-", f.endTime);
}
// The common run of a text message: [" scheduled for " date] [" at " start] ["-" end].
std::string smsScheduleOf(const Fields& f) {
  // Leaves out the title, which the callers write just before it, hence the leading space.
  return part(" scheduled for ", f.startDate) + part(" at ", f.startTime) + part("-", f.endTime);
}

}  // namespace

void ChangeNotices::newEntry(const NoticeEntry& entry) { mailformat(kNew, entry, Change{}); }

void ChangeNotices::changed(const NoticeEntry& now, const Value& oldTitle, const Value& oldStartTime,
                            const Value& oldMembers, const Value& oldFreeForm, const Value& newFreeForm) {
  // Filled by position, so the order must match the fields of Change; the old title goes into
  // copymovedate.
  mailformat(kChange, now, Change{oldTitle, oldStartTime, oldMembers, oldFreeForm, newFreeForm});
}

void ChangeNotices::deleted(const NoticeEntry& entry) { mailformat(kDelete, entry, Change{}); }

void ChangeNotices::moved(const NoticeEntry& entry, const Value& newDay) {
  mailformat(kMove, entry, Change{newDay, {}, {}, {}, {}});
}

void ChangeNotices::copied(const NoticeEntry& entry, const Value& days) {
  mailformat(kCopy, entry, Change{days, {}, {}, {}, {}});
}

void ChangeNotices::mailformat(const char* mailtype, const NoticeEntry& entry, const Change& change) {
  guarded(log_.sink(), kMailformatError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    const std::string type = mailtype;
    const Value reminders = rootValueOrNothing(records::kEmailReminder);
    const Value settings = rootValueOrNothing(records::kSettings);
    // Both roots are needed: settings hold the switches and the mail account, reminders the
    // addresses. If either is missing, nobody is notified.
    if (reminders.isNone() || settings.isNone()) return Value();

    const Fields f{textOfValue(entry.title),     startTimeOf(entry.startTime), textOfValue(entry.endTime),
                   textOfValue(entry.startDate), textOfValue(entry.endDate),   joined(entry.members, ",")};
    // A new kind needs its own branch below; without one both texts stay empty, yet the member
    // loop would still queue them.
    Texts texts;
    if (type == kCopy) {
      // Days are separated by spaces: May 4 and May 5 give " was copied to May 4 May 5".
      std::string days = joined(change.copymovedate, " ");
      texts.mail = scheduleOf(f) + " was copied by " + f.members + part(" was copied to ", days);
      texts.sms = "EVENT COPIED: " + f.title + smsScheduleOf(f) + " FOR: " + f.members +
                  part(" was copied to ", days);
    } else if (type == kMove) {
      const std::string day = textOfValue(change.copymovedate);
      texts.mail = scheduleOf(f) + part(" was moved to ", day) + " by " + f.members + "\n";
      texts.sms =
          "EVENT MOVED: " + f.title + smsScheduleOf(f) + part(" was moved to ", day) + " FOR: " + f.members;
    } else if (type == kDelete) {
      texts.mail = scheduleOf(f) + " was deleted by " + f.members + "\n";
      texts.sms = "EVENT DELETED: " + f.title + smsScheduleOf(f) + " FOR: " + f.members;
    } else if (type == kNew) {
      texts.mail = part("", f.title, ", ") + part("scheduled for ", f.startDate) + part("-", f.endDate) +
                   part(" at ", f.startTime) + part("-", f.endTime) + " was entered by " + f.members + "\n";
      texts.sms = "EVENT ENTERED: " + f.title + part(" scheduled for ", f.startDate) + part("-", f.endDate) +
                  (f.startTime.empty() ? std::string(" ") : " at " + f.startTime) + part("-", f.endTime) +
                  " FOR: " + f.members;
    } else if (type == kChange) {
      // For this kind copymovedate carries the old title. Change has no old date, so both halves
      // of the sentence print the entry's present start date.
      const std::string oldTitle = textOfValue(change.copymovedate);
      const std::string oldStart = startTimeOf(change.changStime);
      const std::string oldMembers = joined(change.changUser, ";");
      const std::string newMembers = joined(entry.members, ";");
      const std::string oldFree = part(" on ", textOfValue(change.changfreeform));
      const std::string newFree = part(" on ", textOfValue(change.freeform));
      texts.mail = oldTitle + ", " + part("at ", oldStart) + " on " + f.startDate + oldFree + " created by " +
                   oldMembers + " was changed to " + f.title + "," + "at " + f.startTime + " on " +
                   f.startDate + newFree + " by " + newMembers;
      texts.sms = " EVENT CHANGED FROM:" + oldTitle +
                  (oldStart.empty() ? std::string(" ") : " at " + oldStart) + " on " + f.startDate + oldFree +
                  " created by " + oldMembers + " was changed to " + f.title + " at " + f.startTime + " on " +
                  f.startDate + newFree + " by " + newMembers;
    }
    // The subject is the mail text minus one final newline, which some kinds add; the body keeps
    // it.
    std::string subject = texts.mail;
    if (!subject.empty() && subject.back() == '\n') subject.pop_back();

    for (const Value& member : readList(entry.members)) {
      std::string attachment = getVcsHeader();
      const Value reminder = memberEntry(reminders, member);
      const Value setting = memberEntry(settings, member);
      const bool byMail = isYes(setting, "sendChanges");
      const bool bySms = isYes(setting, "sendChangesSMS");
      // For a chore, sendChanges rules the member out of both messages; a member with only
      // sendChangesSMS on can still get the text.
      if (entry.chore && byMail) continue;
      if (!byMail && !bySms) continue;
      if (!reminderflag(member, reminders, Value())) continue;
      const MailAccount account = accountOf(setting);
      // A notice leaves only once the change it tells of is stored (at once outside a request).
      if (bySms) {
        // The message is composed now and captured by value, because the locals and the entry
        // reference may be gone at commit. The captured this means the object must still exist
        // then.
        odb::afterCommit(
            [this, message = textMessage(entryText(reminder, "mailadd"),
                                         entryText(reminder, "phoneProvidermail"), texts.sms, account)]()
                REQUIRES(odb::storeMutex()) { smsMail(outbox_, log_, message); });
      }
      if (byMail && outbox_ != nullptr) {
        // Only new entries carry an attachment. The event has to be written before closeVcs ends
        // the calendar text that getVcsHeader began.
        if (type == kNew) {
          writeIntoFile(attachment, VcsEvent{f.startTime, f.title, f.endTime, kNewEntryDescription,
                                             f.startDate, f.endDate});
          closeVcs(attachment);
        }
        // Captures the outbox pointer and a complete request instead of this. The lambda is
        // mutable so that post can take the request by move, which makes it good for one run.
        odb::afterCommit(
            [outbox = outbox_, request = MailRequest{"", entryText(reminder, "mailadd"), texts.mail,
                                                     account.server, account.login, account.password, subject,
                                                     type == kNew ? attachment : std::string()}]() mutable {
              outbox->post(std::move(request));
            });
      }
    }
    return Value();
  });
}

}  // namespace domivo::handler::calendar
