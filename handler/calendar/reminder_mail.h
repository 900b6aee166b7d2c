// The texts of the calendar's reminders and daily digests for one member, as mail requests: shared by
// the clients' remindermail() and the service's own sending at each reminder's moment and each
// member's digest time (service/reminder_scheduler.h).
//
// Thread rule: digestRequest() reads the store and REQUIRES odb::storeMutex() held; the others keep no
// state and touch no store.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/value.h"
#include "handler/calendar/mailer.h"
#include "odb/store.h"

namespace domivo::handler::calendar {

// One entry a reminder speaks of.
struct ReminderLine {
  std::string startTime;  // "h:mmX"
  std::string title;
};

// The "remind" mode's texts for member (the name as the family typed it): the e-mail text, the text
// message and the closed attachment with one event block per line. ValueError when a line's start
// time cannot be written into the attachment.
struct ReminderTexts {
  std::string mail;
  std::string sms;
  std::string attachment;
};
ReminderTexts reminderTexts(const Value& member, const std::vector<ReminderLine>& lines);

// The requests that remind member of lines, by the member's "EmailReminder" entry: a text message
// (sender "mailadd", recipient "phoneProvidermail") when "sendsms" is "yes", then an e-mail with the
// attachment (recipient "mailadd") when "sendemail" is "yes"; through the account of the member's
// "Settings" entry. None when lines is empty or the member takes neither.
std::vector<MailRequest> reminderRequests(const Value& member, const Value& reminderEntry,
                                          const Value& settingEntry, const std::vector<ReminderLine>& lines);

// The member's daily digest of today (base/clock.h, local), by the "sendCalView" and "userCal" of
// their "Settings" entry; nothing when they take none or nothing was written. family: the family's
// member list in page order. Entries that cannot be read are left out with a line to log. KeyError
// without the event container. REQUIRES: odb::storeMutex() held.
std::optional<MailRequest> digestRequest(const FailureSink& log, const std::vector<Value>& family,
                                         const Value& member, const Value& reminderEntry,
                                         const Value& settingEntry) REQUIRES(odb::storeMutex());

}  // namespace domivo::handler::calendar
