// The calendar handler's three small stores of the root map: the messaging registration (the account
// under which the home server takes part in instant messaging), the screen notification queue, and the
// client value kept under "csFlag".
//
// Every operation that changes the store reads and checks all it needs before it changes anything: a
// failed commit leaves changed records enrolled for the next commit, so a half-done change would be
// written by whichever operation commits next.
//
// The messaging password ("regPassword") is stored sealed (records/setup/password_protection.h); it is
// never answered, logged or written to the console here.
#include <iterator>
#include <memory>
#include <string>

#include "base/errors.h"
#include "base/text.h"
#include "conf/config.h"
#include "handler/calendar/calendar_handler.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/root_keys.h"
#include "records/setup/password_protection.h"

namespace domivo::handler::calendar {
namespace {

// Console lines of failed operations, and the answers.
constexpr const char* kGetRegisterDetailsError = "Inside  getregisterdetails() of CalendarHandler..";
constexpr const char* kSaveRegisterDetailsError = "Inside  saveregisterdetails() of CalendarHandler..";
constexpr const char* kResetRegisterDetailsError = "Inside  resetregisterdetails() of CalendarHandler..";
constexpr const char* kSetJabberNameError = "Inside  setJabberName() of CalendarHandler..";
constexpr const char* kShowNewReminderError = "Inside  showNewReminder() of CalendarHandler..";
constexpr const char* kGetNewRemindersError = "Inside  getNewReminders() of CalendarHandler..";
constexpr const char* kNotificationStatusError = "Inside  notificationStatus() of CalendarHandler..";
constexpr const char* kResetNewRemindersError = "Inside  resetNewReminders() of CalendarHandler..";
// Both client-value operations write this one line.
constexpr const char* kClientValueError = "error :  class   calendarHandler ;  method  getcsFlag ;";
constexpr const char* kNoRegistration = "null";
constexpr const char* kNotificationReset = "Notification Reset";
constexpr const char* kNoClientValue = "false";
constexpr const char* kClientValueStored = "true";
// A first element that, trimmed, equals this marks a save of the flag alone.
constexpr const char* kSetFlagOnly = "setflag";

// The failure edge of these operations: each console line stands whole in its constant above.
constexpr FailureEdge kConsoleEdge{Report::kConsole, ""};

// The registration keys in the order getregisterdetails answers them (location before the
// installation identifier).
constexpr const char* kRegistrationAnswerOrder[] = {records::kRegLoginName, records::kRegJabberId,
                                                    records::kRegLocation, records::kRegGuid, records::kFlag};
// The keys a full save sets from the client's elements 0 to 4, in element order (identifier before
// location).
constexpr const char* kRegistrationSaveOrder[] = {records::kRegLoginName, records::kRegJabberId,
                                                  records::kRegGuid, records::kRegLocation, records::kFlag};
// The text keys a reset empties (the flag becomes 0 instead).
constexpr const char* kRegistrationTextKeys[] = {records::kRegLoginName, records::kRegJabberId,
                                                 records::kRegGuid, records::kRegLocation};

// The process connection, or AttributeError as a use of "no connection" fails.
odb::Connection& connection() REQUIRES(odb::storeMutex()) {
  odb::Connection* conn = odb::getConn();
  if (conn == nullptr) throw AttributeError("'NoneType' object has no attribute 'root'");
  return *conn;
}

// Whether the root holds key with a value other than nothing.
bool holdsValue(const PersistentMap& root, const char* key) {
  return root.has_key(key) && !root.getItem(key).isNone();
}

}  // namespace

// ---- messaging registration ----

Value CalendarHandler::getregisterdetails(const Value& /*args*/) {
  return kConsoleEdge.run(kGetRegisterDetailsError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto root = connection().root();
    if (!holdsValue(*root, records::kRegLoginName)) return Value(kNoRegistration);
    // A login name without the other keys fails here (KeyError), as a damaged registration should.
    Value details = Value::newList();
    for (const char* key : kRegistrationAnswerOrder) details.asList()->append(root->getItem(key));
    return details;
  });
}

Value CalendarHandler::saveregisterdetails(const Value& regvalarr) {
  return kConsoleEdge.run(kSaveRegisterDetailsError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    odb::Connection& conn = connection();
    auto root = conn.root();
    const auto& values = regvalarr.asList();
    const Value& first = values->at(0);
    // Only a text can be the marker; any other first element is a login name like any other.
    if (first.isString() && trim(first.asString()) == kSetFlagOnly) {
      root->setItem(records::kFlag, values->at(1));
    } else {
      Value given[std::size(kRegistrationSaveOrder)];
      for (size_t i = 0; i < std::size(given); ++i) given[i] = values->at(static_cast<int64_t>(i));
      // Sealed before anything changes: a key file that cannot be made leaves the registration as it was.
      std::string sealed = records::protectPassword(conf::get(&conf::Config::jbotPassword));
      for (size_t i = 0; i < std::size(given); ++i) root->setItem(kRegistrationSaveOrder[i], given[i]);
      root->setItem(records::kRegPassword, Value(std::move(sealed)));
    }
    conn.commit();
    return Value(1);
  });
}

Value CalendarHandler::resetregisterdetails() {
  return kConsoleEdge.run(kResetRegisterDetailsError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    odb::Connection& conn = connection();
    auto root = conn.root();
    // The keys stay, so getregisterdetails answers five empty values afterwards, not "null". The
    // sealed password is kept for the next save to replace.
    for (const char* key : kRegistrationTextKeys) {
      if (root->has_key(key)) root->setItem(key, Value(""));
    }
    if (root->has_key(records::kFlag)) root->setItem(records::kFlag, Value(0));
    conn.commit();
    return Value();
  });
}

Value CalendarHandler::setJabberName(const Value& args) {
  return kConsoleEdge.run(kSetJabberNameError, [&]() -> Value {
    const Value& name = args.asList()->at(0);
    conf::setJabberServerUrl(name.str());
    return Value();
  });
}

// ---- notification queue ----
// "newMessages" holds the queued one-entry maps, oldest first; "currentNotification" holds nothing or
// the map now shown. Both are values inside the root record, so an in-place change of the queue
// marks the root itself.

Value CalendarHandler::showNewReminder(const Value& strKey, const Value& strMessage) {
  return kConsoleEdge.run(kShowNewReminderError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    odb::Connection& conn = connection();
    auto root = conn.root();
    Value entry = Value::newMap({{strKey, strMessage}});  // TypeError for a list or map as key
    Value queue =
        root->has_key(records::kNewMessages) ? root->getItem(records::kNewMessages) : Value::newList();
    const auto& queued = queue.asList();
    queued->append(std::move(entry));
    root->setItem(records::kNewMessages, queue);
    if (!root->has_key(records::kCurrentNotification)) root->setItem(records::kCurrentNotification, Value());
    root->markChanged();
    conn.commit();
    return Value(1);
  });
}

Value CalendarHandler::getNewReminders() {
  return kConsoleEdge.run(kGetNewRemindersError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    odb::Connection& conn = connection();
    auto root = conn.root();
    if (!root->has_key(records::kNewMessages) || !root->has_key(records::kCurrentNotification))
      return Value();
    const auto& queued = root->getItem(records::kNewMessages).asList();
    if (!queued->empty() && root->getItem(records::kCurrentNotification).isNone()) {
      Value next = queued->pop(0);
      root->setItem(records::kCurrentNotification, std::move(next));
      root->markChanged();
    }
    conn.commit();
    // The shown map stays current on later calls until resetNewReminders.
    return root->getItem(records::kCurrentNotification);
  });
}

Value CalendarHandler::notificationStatus() {
  return kConsoleEdge.run(kNotificationStatusError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto root = connection().root();
    if (!root->has_key(records::kNewMessages)) return Value(0);
    auto count = static_cast<int64_t>(root->getItem(records::kNewMessages).asList()->size());
    if (holdsValue(*root, records::kCurrentNotification)) ++count;
    return Value(count);
  });
}

Value CalendarHandler::resetNewReminders() {
  return kConsoleEdge.run(kResetNewRemindersError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    odb::Connection& conn = connection();
    auto root = conn.root();
    if (root->has_key(records::kCurrentNotification)) root->setItem(records::kCurrentNotification, Value());
    conn.commit();
    return Value(kNotificationReset);
  });
}

// ---- client value ----

Value CalendarHandler::setcsFlag(const Value& num) {
  return kConsoleEdge.run(kClientValueError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    odb::Connection& conn = connection();
    conn.root()->setItem(records::kCsFlag, num);
    conn.commit();
    return Value(kClientValueStored);
  });
}

Value CalendarHandler::getcsFlag() {
  return kConsoleEdge.run(kClientValueError, [&]() REQUIRES(odb::storeMutex()) -> Value {
    auto root = connection().root();
    return root->has_key(records::kCsFlag) ? root->getItem(records::kCsFlag) : Value(kNoClientValue);
  });
}

}  // namespace domivo::handler::calendar
