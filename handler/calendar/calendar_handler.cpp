#include "handler/calendar/calendar_handler.h"

#include "base/errors.h"
#include "odb/root_keys.h"
#include "odb/store.h"

namespace domivo::handler::calendar {
namespace {

// Texts this handler writes.
constexpr const char* kTestMethodLine = "Inside testMethod of CalendarHanlder....................";
constexpr const char* kTestMethodAnswer = "Hello..............";
constexpr const char* kPackedLine = "DB File Packed....";
// Printed when the pack itself fails. The next text is for failures around it: no database, no
// connection, or a failed commit.
constexpr const char* kPackFailedLine = "Inside  pack() of CalendarHandler..";
constexpr const char* kPackErrorLine = "error :  class   calendar handler ; method   pack ;";
constexpr const char* kProcessRequestError = "error :  class  calendarHandler ; method processrequest ;";

// The failure edges of these operations; each error line stands whole in its constant above.
constexpr FailureEdge kLogEdge{Report::kLog, ""};
constexpr FailureEdge kConsoleAndLogEdge{Report::kConsoleAndLog, ""};

// The connection, or AttributeError as a use of "no connection" fails.
odb::Connection& connection() REQUIRES(odb::storeMutex()) {
  odb::Connection* conn = odb::getConn();
  if (conn == nullptr) throw AttributeError("'NoneType' object has no attribute 'root'");
  return *conn;
}

}  // namespace

// The pointer is stored without taking ownership. notices_ is built from outbox_ and log_App, and
// members are initialised in the order the class declares them, so both must stay declared above
// notices_.
CalendarHandler::CalendarHandler(MailOutbox* outbox) : outbox_(outbox) {}

const MethodTable<CalendarHandler>& CalendarHandler::table() {
  using H = CalendarHandler;
  // Method name -> operation. The rows of the screen-saver operations join this table with those
  // operations.
  static const MethodTable<H> methods{
      {"getEventsForMonth", &positional<&H::getEventsForMonth>},
      {"inlineSaveEvent", &positional<&H::inlineSaveEvent>},
      {"SaveEvent", &positional<&H::SaveEvent>},
      {"setJabberName", &wholeList<&H::setJabberName>},
      {"DeleteEvent", &wholeList<&H::DeleteEvent>},
      {"MoveEvent", &wholeList<&H::MoveEvent>},
      {"getShowAppEvts", &positional<&H::getShowAppEvts>},
      {"CopyEvent", &wholeList<&H::CopyEvent>},
      {"getLocationHistory", &positional<&H::getLocationHistory>},
      {"addLocationHistory", &positional<&H::addLocationHistory>},
      {"addLocation", &positional<&H::addLocation>},
      {"getLocation", &positional<&H::getLocation>},
      {"getActivities", &positional<&H::getActivities>},
      {"getEventsForDate", &positional<&H::getEventsForDate>},
      {"getEventsForWeek", &positional<&H::getEventsForWeek>},
      {"getJournalForDate", &positional<&H::getJournalForDate>},
      {"getEvent", &positional<&H::getEvent>},
      {"setChoreCompleted", &positional<&H::setChoreCompleted>},
      {"getAppointments", &positional<&H::getAppointments>},
      {"getDates", &positional<&H::getDates>},
      {"saveJournalEntry", &positional<&H::saveJournalEntry>},
      {"getregisterdetails", &wholeList<&H::getregisterdetails>},
      {"getPercentage", &positional<&H::getPercentage>},
      {"setcsFlag", &positional<&H::setcsFlag>},
      {"getcsFlag", &positional<&H::getcsFlag>},
      {"getKeyCategory", &positional<&H::getKeyCategory>},
      {"isListNameValid", &positional<&H::isListNameValid>},
      {"saveListEvent", [](H& self, const Value& args) REQUIRES(
                            odb::storeMutex()) { return self.saveListEvent(args.asList()->at(0), -1); }},
      {"checkListKey", &positional<&H::checkListKey>},
      {"changeListShortKey", &positional<&H::changeListShortKey>},
      {"saveListEventArr", &positional<&H::saveListEventArr>},
      {"privatize", &positional<&H::privatize>},
      {"showNewReminder", &positional<&H::showNewReminder>},
      {"getNewReminders", &positional<&H::getNewReminders>},
      {"notificationStatus", &positional<&H::notificationStatus>},
      {"resetNewReminders", &positional<&H::resetNewReminders>},
      {"resetregisterdetails", &positional<&H::resetregisterdetails>},
      {"saveregisterdetails", &positional<&H::saveregisterdetails>},
      {"savePublisherName", &positional<&H::savePublisherName>},
      {"getListEventArr", &positional<&H::getListEventArr>},
      {"getListEventcate", &positional<&H::getListEventcate>},
      {"updateListEventType", &wholeList<&H::updateListEventType>},
      {"EditListEventArr", &positional<&H::EditListEventArr>},
      {"deleteSubEvent", &wholeList<&H::deleteSubEvent>},
      {"saveTableEventId", &positional<&H::saveTableEventId>},
      {"deleteListEventArr",
       [](H& self, const Value& args) REQUIRES(odb::storeMutex()) {
         // The short key is optional.
         const auto& list = args.asList();
         return self.deleteListEventArr(list->at(0), list->at(1), list->size() > 2 ? list->at(2) : Value(""));
       }},
      {"getListEventArrKeys", &positional<&H::getListEventArrKeys>},
      {"deleteListEntry", &positional<&H::deleteListEntry>},
      {"getListEntry", &positional<&H::getListEntry>},
      {"getListEntryDict", &positional<&H::getListEntryDict>},
      {"getListKeys", &positional<&H::getListKeys>},
      {"synchronize", &positional<&H::synchronize>},
      {"DeleteEventAndCateg", &positional<&H::DeleteEventAndCateg>},
      {"startThread", &positional<&H::startThread>},
      {"remindermail", &positional<&H::remindermail>},
      {"sendMailFromMemo", &positional<&H::sendMailFromMemo>},
      {"pack", &wholeList<&H::pack>},
      {"testMethod", &wholeList<&H::testMethod>},
      {"getDisplayPanel", &positional<&H::getDisplayPanel>},
      {"getWeatherDetailsForPrint", &positional<&H::getWeatherDetailsForPrint>},
  };
  return methods;
}

Value CalendarHandler::processRequest(const std::string& methodName, const Value& args) {
  return kLogEdge.run(kProcessRequestError, [&] { return table().dispatch(*this, methodName, args); });
}

// Uses neither the store nor the log, so its answer shows that dispatch works even when no
// database is open.
Value CalendarHandler::testMethod(const Value& /*args*/) {
  toConsole(kTestMethodLine);
  return Value(kTestMethodAnswer);
}

Value CalendarHandler::pack(const Value& /*args*/) {
  return kConsoleAndLogEdge.run(kPackErrorLine, [&]() REQUIRES(odb::storeMutex()) -> Value {
    odb::Database* db = odb::getDB();
    if (db == nullptr) throw AttributeError("'NoneType' object has no attribute 'pack'");
    try {
      db->pack();
      toConsole(kPackedLine);
    } catch (const std::exception& e) {
      // A failed pack changes nothing stored; the next scheduled pack tries again.
      toConsole(kPackFailedLine);
      toConsole(describe(e));
    }
    connection().commit();
    return Value();
  });
}

// Callers must expect nothing for an absent key; the list operations test for that before
// converting optional records. They also change the record they get here and then commit, so they
// rely on it being the store's own object and not a copy.
Value CalendarHandler::getRootData(const std::string& key) { return odb::getRootData(key); }

}  // namespace domivo::handler::calendar
