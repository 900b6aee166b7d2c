// The members' mail settings as the household set-up stores them, and the pieces every kind of the
// calendar's mail shares: the mail time test and the queueing of a text message.
//
// Root keys: "EmailReminder" (reminder settings) and "Settings" (mail server settings), each a map
// from the lower-cased member name to a map of texts. "smtppassw" is stored sealed; it is unsealed
// only into a MailRequest and never written to a log or console line.
//
// Thread rule: everything that reads the root runs with odb::storeMutex() held (REQUIRES).
#pragma once

#include <optional>
#include <string>

#include "applog/app_log.h"
#include "base/value.h"
#include "handler/calendar/mail_outbox.h"
#include "odb/store.h"

namespace domivo::handler::calendar {

// A value as the texts of a mail show it: nothing as "", anything else as str(). Not str() itself: a
// notice of an entry without an end time or end date must leave them out, where str() writes "None".
std::string textOfValue(const Value& v);

// The map v holds, read-only: a lookup or walk through it leaves the stored map's change tracking alone.
// TypeError when v is not a map.
inline const ValueMap& readMap(const Value& v) { return *v.asMap(); }
// The same for a list.
inline const ValueList& readList(const Value& v) { return *v.asList(); }

// The value under a fixed root key, or nothing when the root has none (quietly).
// REQUIRES: odb::storeMutex() held.
Value rootValueOrNothing(const char* key) REQUIRES(odb::storeMutex());

// The entry of member name in a settings map, found by the lower-cased name; nothing when the map has
// no such entry.
Value memberEntry(const Value& settingsMap, const Value& name);

// The text under key of a member's entry ("" when the entry or the key is absent, or not a text).
std::string entryText(const Value& entry, const char* key);

// Whether the entry's key holds "yes".
bool isYes(const Value& entry, const char* key);

// A member's mail server account from their "Settings" entry: server and login trimmed, the password
// unsealed (empty when the stored value cannot be opened).
struct MailAccount {
  std::string server;
  std::string login;
  std::string password;
};
MailAccount accountOf(const Value& settingsEntry);

// The day code of a weekday (0 Sunday .. 6 Saturday): "Su", "M", "Tu", "W", "Th", "F", "Sa".
std::string dayCode(int weekday);

// Whether now (base/clock.h, local) is a mail time of member user in the "EmailReminder" map: the
// entry's "senttimeval" when timeflag is "true", else its "mailtimeval", [day codes, times]. On a day
// listed there, one time matches its very minute; two times are a window whose inside (both ends
// excluded) matches. KeyError when the member has no entry; ValueError for a time it cannot read.
bool reminderflag(const Value& user, const Value& reminderDetHash, const Value& timeflag);

// Queues a text message: sender "from", recipient "emailAddress", "message", and the server account
// "servername", "smtpuname", "smtppassw" (unsealed) of testMailArr, subject "sms", no attachment.
// Answers nothing, or 3 when the root has no "EmailReminder" or on a failure (after its console line).
// The application log gets the server and login names, never the password.
Value smsMail(MailOutbox* outbox, applog::Log& log, const Value& testMailArr) REQUIRES(odb::storeMutex());

// The map smsMail() takes, for a message from a member's address through their account.
Value textMessage(const std::string& from, const std::string& to, const std::string& message,
                  const MailAccount& account);

}  // namespace domivo::handler::calendar
