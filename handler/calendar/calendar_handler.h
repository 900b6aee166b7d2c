// The calendar handler ("handler.CalendarHandler"): the calendar's whole client interface, one
// operation per method-table entry.
//
// Operations receive the client's arguments by position (the `positional` adapter: args[0], args[1],
// ...), except where a row's arguments are themselves one bracketed list (DeleteEvent, MoveEvent,
// CopyEvent and the set-up entries), which receive the whole list. Failures follow the handler
// convention (base/failure.h): the operation writes "kind ==> text" and its own error line and
// answers nothing; a failure no operation catches (a short argument list, a missing identifier) is
// caught at processRequest's edge, which writes its own line and answers nothing.
//
// The operations live in five units: calendar_handler.cpp (table, pack), calendar_changes.cpp (entry
// changes, completion, locations, activities, the date script), calendar_views.cpp (month hash,
// day/week/journal views, appointments, the appointment table), calendar_lists.cpp (family lists) and
// calendar_registration.cpp (messaging registration, notification queue, client value).
//
// Thread rule: operations run with odb::storeMutex() held by their caller: the request server's
// dispatcher for client requests, the pack thread around pack(), the start-up registration exchange
// around getregisterdetails(). They never take the lock themselves.
#pragma once

#include <string>

#include "applog/app_log.h"
#include "base/value.h"
#include "handler/calendar/calendar_services.h"
#include "handler/calendar/change_notices.h"
#include "handler/calendar/mail_outbox.h"
#include "handler/handler.h"

namespace domivo::handler::calendar {

class CalendarHandler : public Handler, public CalendarServices {
 public:
  // outbox: where the calendar's mail goes (null: nowhere); it outlives the handler.
  explicit CalendarHandler(MailOutbox* outbox = nullptr);

  Value processRequest(const std::string& methodName, const Value& args) REQUIRES(odb::storeMutex()) override;

  // ---- operations (args: the client's argument list; REQUIRES: odb::storeMutex() held) ----
  // Writes a greeting line to standard output and answers "Hello..............".
  Value testMethod(const Value& args);
  // Packs the object store, then commits the calling thread's transaction. Answers nothing.
  Value pack(const Value& args) REQUIRES(odb::storeMutex()) override;
  // [regLoginName, regJabberId, regLocation, regGuid, flag], or "null" when no login name is stored.
  Value getregisterdetails(const Value& args) REQUIRES(odb::storeMutex()) override;
  // args[0]: the messaging server address, kept as jabberServerUrl for the life of the process.
  Value setJabberName(const Value& args) override;

  // ---- entry changes (calendar_changes.cpp; REQUIRES: odb::storeMutex() held) ----
  // Creates (identifier "0") or changes an entry from an event value array; answers the time value
  // used ("None" means now).
  Value SaveEvent(const Value& EventValues, const Value& secs) REQUIRES(odb::storeMutex());
  // Saves each event value array with a time value 0.01 later than the one before; answers 1.
  Value inlineSaveEvent(const Value& inlineEvtArray) REQUIRES(odb::storeMutex());
  // [identifier, day, mode]: mode 1 deletes the entry, mode 2 cancels that day.
  Value DeleteEvent(const Value& EventValues) REQUIRES(odb::storeMutex());
  // [identifier, new day, old day].
  Value MoveEvent(const Value& EventValues) REQUIRES(odb::storeMutex());
  // [identifier, list of days].
  Value CopyEvent(const Value& EventValues) REQUIRES(odb::storeMutex());
  Value saveJournalEntry(const Value& EventValues) REQUIRES(odb::storeMutex());
  Value setChoreCompleted(const Value& evtId, const Value& chrDate, const Value& userName, const Value& flag)
      REQUIRES(odb::storeMutex());
  Value getLocationHistory() REQUIRES(odb::storeMutex());
  Value addLocationHistory(const Value& activity, const Value& whowith, const Value& location)
      REQUIRES(odb::storeMutex());
  Value addLocation(const Value& locationVal) REQUIRES(odb::storeMutex());
  Value getLocation() REQUIRES(odb::storeMutex());
  Value getActivities(const Value& userArr) REQUIRES(odb::storeMutex());
  // The date script's standard output for the single argument valarr.
  Value getDates(const Value& valarr) REQUIRES(odb::storeMutex());

  // ---- views (calendar_views.cpp; REQUIRES: odb::storeMutex() held) ----
  // Empties the month hash, then fills it with the month view.
  Value getEventsForMonth(const Value& userName, const Value& month, const Value& year, const Value& filters)
      REQUIRES(odb::storeMutex());
  // Adds the month view into the month hash without emptying it; answers the hash.
  Value getEventsForUser(const Value& userName, const Value& month, const Value& year, const Value& filters)
      REQUIRES(odb::storeMutex());
  // Adds each field map to the month hash under its start day ("1" .. "31").
  void placeEventsInHash(const Value& eventArr) REQUIRES(odb::storeMutex());
  Value getEventsForDate(const Value& userArr, const Value& date, const Value& month, const Value& year)
      REQUIRES(odb::storeMutex());
  // argArr: list of [members, day, month, year]; answers the day views in the same order.
  Value getEventsForWeek(const Value& argArr) REQUIRES(odb::storeMutex());
  Value getJournalForDate(const Value& userArr, const Value& date, const Value& month, const Value& year)
      REQUIRES(odb::storeMutex());
  // One stored entry's field map by its identifier, with its own first and last day (a view answers
  // an occurrence's day instead): what a form needs to change a whole series. "null" when no entry
  // has the identifier.
  Value getEvent(const Value& eventId) REQUIRES(odb::storeMutex());
  Value getAppointments(const Value& dateRange, const Value& timeRange, const Value& users)
      REQUIRES(odb::storeMutex());
  // 1 when the entry (start, end) falls in the window (stime, etime) by the window rules, else 0.
  Value checkTime(const Value& stime, const Value& etime, const Value& start, const Value& end);
  // The appointment table as HTML pieces of at most 4095 characters, or "NoApp".
  Value getShowAppEvts(const Value& selMembers, const Value& DateRange, const Value& appuserarr,
                       const Value& colorarr) REQUIRES(odb::storeMutex());
  Value getAllHtml(const Value& appoint, const Value& appuserarr, const Value& vdatejoin)
      REQUIRES(odb::storeMutex());
  Value displayAppointments(const Value& seluser, const Value& appoint, const Value& appuserarr,
                            const Value& colorarr, const Value& Date) REQUIRES(odb::storeMutex());
  // The field maps ordered by start time (no time, a.m., p.m.); rewrites their start times in place.
  Value sorting(const Value& evtData);
  Value getPercentage() REQUIRES(odb::storeMutex());

  // ---- family lists (calendar_lists.cpp; REQUIRES: odb::storeMutex() held) ----
  Value saveListEventArr(const Value& EventValues, const Value& category) REQUIRES(odb::storeMutex());
  // preEventID: the identifier given to the item saved before in the same batch, or -1.
  Value saveListEvent(const Value& EventValues, const Value& preEventID) REQUIRES(odb::storeMutex());
  Value synchronize(const Value& eventDetails) REQUIRES(odb::storeMutex());
  Value EditListEventArr(const Value& EventValues, const Value& category) REQUIRES(odb::storeMutex());
  Value deleteListEventArr(const Value& EventValues, const Value& category, const Value& shortname)
      REQUIRES(odb::storeMutex());
  // [list name, short key].
  Value deleteSubEvent(const Value& category) REQUIRES(odb::storeMutex());
  Value DeleteEventAndCateg(const Value& eventids, const Value& category) REQUIRES(odb::storeMutex());
  Value deleteListEntry(const Value& evtId) REQUIRES(odb::storeMutex());
  Value getListEntry(const Value& category) REQUIRES(odb::storeMutex());
  Value getListEntryDict() REQUIRES(odb::storeMutex());
  Value getListKeys() REQUIRES(odb::storeMutex());
  Value getListEventArr() REQUIRES(odb::storeMutex());
  Value getListEventcate(const Value& category) REQUIRES(odb::storeMutex());
  Value getListEventArrKeys() REQUIRES(odb::storeMutex());
  // [list name, type].
  Value updateListEventType(const Value& category) REQUIRES(odb::storeMutex());
  Value getKeyCategory() REQUIRES(odb::storeMutex());
  Value isListNameValid(const Value& listName) REQUIRES(odb::storeMutex());
  Value checkListKey(const Value& keyValue) REQUIRES(odb::storeMutex());
  // Gives the list [name] the short key ("" for none): "true", or "exist" when another list has it.
  Value changeListShortKey(const Value& listName, const Value& shortKey) REQUIRES(odb::storeMutex());
  Value savePublisherName(const Value& publisher, const Value& listName, const Value& coPublisher)
      REQUIRES(odb::storeMutex());
  Value privatize(const Value& category, const Value& prevCat) REQUIRES(odb::storeMutex());
  Value saveTableEventId(const Value& categoryName, const Value& idList) REQUIRES(odb::storeMutex());

  // ---- registration, notifications, client value (calendar_registration.cpp; REQUIRES: lock held) ----
  // ["setflag", flag] stores the flag alone; [login name, node name, installation identifier,
  // location, flag] stores the registration and the configured messaging password, sealed. Answers 1.
  Value saveregisterdetails(const Value& regvalarr) REQUIRES(odb::storeMutex());
  // Empties the stored registration texts and sets the flag to 0, keeping the keys and the password.
  Value resetregisterdetails() REQUIRES(odb::storeMutex());
  // Queues the one-entry map {strKey: strMessage}; answers 1.
  Value showNewReminder(const Value& strKey, const Value& strMessage) REQUIRES(odb::storeMutex());
  // The notification now shown, taking the oldest queued one when none is; nothing without a queue.
  Value getNewReminders() REQUIRES(odb::storeMutex());
  // The number of queued notifications, plus 1 while one is shown.
  Value notificationStatus() REQUIRES(odb::storeMutex());
  // Ends the showing of the current notification; answers "Notification Reset".
  Value resetNewReminders() REQUIRES(odb::storeMutex());
  // Stores any value under "csFlag"; answers "true".
  Value setcsFlag(const Value& num) REQUIRES(odb::storeMutex());
  // The value stored under "csFlag", or "false".
  Value getcsFlag() REQUIRES(odb::storeMutex());

  // ---- mail (reminder_mail.cpp; REQUIRES: odb::storeMutex() held) ----
  // Starts one more mail sender thread (up to a fixed number); answers nothing.
  Value startThread() REQUIRES(odb::storeMutex());
  // flag "dailyview": the daily digests; "remind": reminders of the entries whose identifiers
  // eventArray joins with ",". Answers nothing, or 0 when a family member has no mail settings.
  Value remindermail(const Value& flag, const Value& eventArray) REQUIRES(odb::storeMutex());
  // Memos from each sender of senderArr to the addresses of mailReceiversArr; "Message Sent", or
  // "false" without mail settings.
  Value sendMailFromMemo(const Value& mailReceiversArr, const Value& senderArr, const Value& msg,
                         const Value& subject) REQUIRES(odb::storeMutex());

  // ---- screen-saver panels (calendar_display.cpp; REQUIRES: odb::storeMutex() held) ----
  // The panel record for (topic, subtopic) from the topics file, or for "weather" the current
  // conditions as bare HTML; nothing on failure.
  Value getDisplayPanel(const Value& topic, const Value& subtopic) REQUIRES(odb::storeMutex());
  // The forecast periods for the household's town line, or nothing on failure.
  Value getWeatherDetailsForPrint() REQUIRES(odb::storeMutex());

  // ---- direct entries (REQUIRES: odb::storeMutex() held) ----
  // The root value under key, or nothing ("NO KEY FOUND" to standard output) when absent.
  Value getRootData(const std::string& key) REQUIRES(odb::storeMutex());

 private:
  static const MethodTable<CalendarHandler>& table();

  // ---- has its own synchronization ----
  applog::Log log_App;
  MailOutbox* outbox_;  // constant after construction; may be null

  // ---- request-thread state (guarded by odb::storeMutex()) ----
  Value eventHash GUARDED_BY(odb::storeMutex()) =
      Value::newMap();  // month hash: day number text -> list of field maps
  ChangeNotices notices_ GUARDED_BY(odb::storeMutex()){outbox_, log_App};
};

}  // namespace domivo::handler::calendar
