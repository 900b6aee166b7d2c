// The writing half of a sync request: DELETE and PUT, each through the calendar handler's own
// operations in one commit.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "domain/calendar/changes.h"
#include "domain/calendar/family.h"
#include "domain/store_token.h"
#include "records/calendar/event_list_obj.h"
#include "records/record_ops.h"
#include "records/setup/sync_names.h"
#include "rpc/http_cache.h"
#include "service/dav/dav_request.h"
#include "service/dav/event_reader.h"

namespace domivo::service::dav::detail {
namespace {

bool ifMatchAllows(std::string_view ifMatch, std::string_view tag) {
  if (trim(ifMatch).empty()) return true;
  for (std::string_view item : rpc::headerItems(ifMatch)) {
    if (item == "*" || item == tag) return true;
  }
  return false;
}

constexpr char kCalendarHandler[] = "handler.CalendarHandler";

// Whether an operation's answer is nothing (its failure; the handler has logged why).
bool failed(const Value& answer) { return answer.isNone() || (answer.isBool() && !answer.asBool()); }

// Whether two M/D/Y dates name the same day ("3/4/2027" and "03/04/2027" do).
bool sameDate(const std::string& a, const std::string& b) {
  int am = 0, ad = 0, ay = 0, bm = 0, bd = 0, by = 0;
  if (std::sscanf(a.c_str(), "%d/%d/%d", &am, &ad, &ay) != 3) return a == b;
  if (std::sscanf(b.c_str(), "%d/%d/%d", &bm, &bd, &by) != 3) return a == b;
  return am == bm && ad == bd && ay == by;
}

// A stored entry's field, or "" when it has none.
Value fieldOf(const records::EventObj& entry, std::string_view name) {
  return entry.hasField(name) ? entry.get(name) : Value("");
}

}  // namespace

rpc::HttpReply Request::remove(const Resource& target) {
  if (!ifMatchAllows(http_.header("If-Match"), target.item->etag)) return answer(412, "", "text/plain");
  const std::string& id = target.item->entryId;
  const std::string& day = target.item->day;
  constexpr int64_t kWholeEntry = 1;
  constexpr int64_t kOneDay = 2;
  // As a page sends it: the argument list is the operation's one list of values.
  const Value args = Value::newList({Value(id), Value(day), Value(day.empty() ? kWholeEntry : kOneDay)});
  odb::WriteScope writes;  // the deletion and the forgotten names in one commit
  const Value done = dispatch_(Value(kCalendarHandler), Value("DeleteEvent"), args);
  // Nothing: the calendar could not delete it (an entry the calendar's pages do not delete either, or
  // the commit failed); the handler has logged why, and nothing changed.
  if (failed(done)) return errorAnswer(403, kDavNs, "need-privileges");
  if (day.empty() && records::dropSyncName(id)) records::commitCurrent();
  if (!writes.finish()) return answer(507, "", "text/plain");
  return answer(204, "", "text/plain");
}

rpc::HttpReply Request::put(const std::string& path) {
  const std::string name = *segmentUnder(path, kFamilyCalendar);
  if (!std::string_view(lowerAscii(http_.header("Content-Type"))).starts_with("text/calendar")) {
    return errorAnswer(403, kCalDavNs, "supported-calendar-data");
  }
  const CalendarItem* existing = calendar_.find(name);
  const std::string ifNoneMatch = http_.header("If-None-Match");
  const std::string ifMatch = http_.header("If-Match");
  if (existing && trim(ifNoneMatch) == "*") return answer(412, "", "text/plain");
  if (!trim(ifMatch).empty() && (!existing || !ifMatchAllows(ifMatch, existing->etag))) {
    return answer(412, "", "text/plain");
  }
  auto read = readAppointment(http_.body);
  if (auto* refusal = std::get_if<ReadRefusal>(&read)) {
    rpc::HttpReply reply = errorAnswer(refusal->status, refusal->ns, refusal->element);
    reply.headers.emplace_back("X-Refusal-Reason", refusal->reason);
    return reply;
  }
  const ReadAppointment& event = std::get<ReadAppointment>(read);
  // A UID names one resource: another resource's UID, or a new UID for this one, is a conflict.
  for (const CalendarItem& item : calendar_.items) {
    if (item.uid == event.uid && &item != existing) return errorAnswer(403, kCalDavNs, "no-uid-conflict");
  }
  if (existing && existing->uid != event.uid) return errorAnswer(403, kCalDavNs, "no-uid-conflict");

  // The entry belongs to the member who synced it and to every family member among its attendees;
  // a changed entry keeps its members and gains those attendees.
  std::vector<std::string> family;
  try {
    for (const Value& m : domain::calendar::familyMemberValues(domain::StoreToken::takenHere())) {
      if (m.isString()) family.push_back(m.asString());
    }
  } catch (const std::exception&) {
    return answer(409, "", "text/plain");  // the household is not set up
  }
  ListPtr members = std::make_shared<ValueList>();
  auto addMember = [&members](const Value& name) {
    for (const Value& m : members->items()) {
      if (m.isString() && name.isString() && compareCaseless(m.asString(), name.asString()) == 0) return;
    }
    members->append(name);
  };

  const records::EventListPtr container = eventContainer();
  if (!container) return answer(409, "", "text/plain");  // the household is not set up
  std::shared_ptr<records::EventObj> stored;
  bool repeating = false;  // the stored entry is a weekly repeating entry (SaveEvent replaces it)
  if (existing) {
    try {
      stored = domain::calendar::storedEntry(*container, Value(existing->entryId));
    } catch (const std::exception&) {
      return answer(409, "", "text/plain");
    }
    // An appointment is changed in place and a weekly repeating entry replaced; the other kinds, one
    // dated day of an entry, and an appointment turning into a repeating entry are not served yet.
    const domain::calendar::EntryKind kind = domain::calendar::kindOfTag(stored->typeTag());
    repeating = kind == domain::calendar::EntryKind::kRepeating;
    const bool appointment = kind == domain::calendar::EntryKind::kAppointment && event.repeatDays.empty();
    if (!existing->day.empty() || (!appointment && !repeating)) {
      rpc::HttpReply reply = errorAnswer(403, kCalDavNs, "valid-calendar-object-resource");
      reply.headers.emplace_back("X-Refusal-Reason", "only appointments and weekly repeats are changed yet");
      return reply;
    }
    const Value before = stored->usersArray();
    if (before.isList()) {
      for (const Value& m : before.asList()->items()) addMember(m);
    }
  } else {
    addMember(Value(member_));
  }
  for (const std::string& attendee : event.attendees) {
    for (const std::string& m : family) {
      if (compareCaseless(attendee, m) == 0) addMember(Value(m));
    }
  }

  // Cancelled days: the client's that are new are cancelled after the save; one the client dropped
  // would be a day restored, which is not served yet.
  std::vector<std::string> newlyCancelled = event.exceptDates;
  if (existing) {
    const std::vector<std::string> before = cancelledDaysOf(existing->body);
    for (const std::string& day : before) {
      auto kept = std::find_if(newlyCancelled.begin(), newlyCancelled.end(),
                               [&day](const std::string& d) { return sameDate(d, day); });
      if (kept == newlyCancelled.end()) {
        rpc::HttpReply reply = errorAnswer(403, kCalDavNs, "valid-calendar-object-resource");
        reply.headers.emplace_back("X-Refusal-Reason", "a cancelled day is not restored from a client yet");
        return reply;
      }
      newlyCancelled.erase(kept);
    }
  }

  // The page's value array of an entry (the calendar handler's SaveEvent reads it by position).
  ListPtr values = std::make_shared<ValueList>();
  for (Value v : {Value(event.title),
                  Value(event.repeatDays.empty() ? "SimpleEntry" : "RepeatingEntry"),
                  Value(event.date),
                  Value(event.startTime),
                  Value(event.endTime),
                  Value(event.location),
                  Value(members),
                  existing ? Value(existing->entryId) : Value("0"),
                  stored ? fieldOf(*stored, "Comments") : Value(""),
                  stored ? fieldOf(*stored, "whoWith") : Value(""),
                  stored ? fieldOf(*stored, "whoDropsOff") : Value(""),
                  stored ? fieldOf(*stored, "whoPicksUp") : Value(""),
                  Value(event.endDate),
                  Value(event.repeatDays),
                  Value(""),
                  Value(event.title),
                  Value(int64_t{0}),
                  Value(int64_t{0}),
                  Value(int64_t{0}),
                  Value(int64_t{0}),
                  Value(int64_t{0}),
                  Value(int64_t{1}),
                  Value(""),
                  Value(""),
                  Value("")}) {
    values->append(std::move(v));
  }

  // One commit for everything below: the operations' own commits join this scope.
  odb::WriteScope writes;
  std::string id = existing ? existing->entryId : std::string();
  if (existing && !repeating) {
    const Value period = stored->eventPeriod();
    std::string storedDay;
    if (period.isRecord() && period.asRecord()->hasField("startDate")) {
      storedDay = period.asRecord()->get("startDate").str();
    }
    if (!storedDay.empty() && !sameDate(storedDay, event.date)) {
      const Value moved = dispatch_(Value(kCalendarHandler), Value("MoveEvent"),
                                    Value::newList({Value(id), Value(event.date), Value(storedDay)}));
      if (failed(moved)) return errorAnswer(403, kDavNs, "need-privileges");
    }
  }
  const Value saved =
      dispatch_(Value(kCalendarHandler), Value("SaveEvent"), Value::newList({Value(values), Value("None")}));
  if (failed(saved)) return errorAnswer(403, kDavNs, "need-privileges");
  if (!existing || repeating) {
    // A new entry, or the replacement of a repeating one, has an identifier of its own: the client's
    // resource name and UID follow it there.
    id = saved.str();
    if (!container->eventList().asMap()->has(Value(id))) return errorAnswer(403, kDavNs, "need-privileges");
    if (existing) records::dropSyncName(existing->entryId);
    records::storeSyncName(id, records::SyncName{event.uid, name});
    records::commitCurrent();
  }
  constexpr int64_t kOneDay = 2;
  for (const std::string& day : newlyCancelled) {
    const Value cancelled = dispatch_(Value(kCalendarHandler), Value("DeleteEvent"),
                                      Value::newList({Value(id), Value(day), Value(kOneDay)}));
    if (failed(cancelled)) return errorAnswer(403, kDavNs, "need-privileges");
  }
  std::string failure;
  if (!writes.finish(&failure)) return answer(507, "", "text/plain");
  return answer(existing ? 204 : 201, "", "text/plain");
}

}  // namespace domivo::service::dav::detail
