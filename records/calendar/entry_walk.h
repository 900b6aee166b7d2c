// The rule of every view, page, digest and feed that walks many calendar entries: it answers for all
// the entries it can read. The work for one entry runs inside readEntry(); when it throws an error of
// the kinds in base/errors.h (a missing field, a date in a form the reader does not take, a value of
// the wrong kind), that one entry is left out of the answer, one line naming the entry's identifier and
// what was wrong goes to the sink (the application log), and the walk goes on with the next entry.
//
// What stays with the operation's own failure edge (base/failure.h): whatever is not one entry's
// fault, such as a request naming no month, or a store without the event container.
//
// The work must leave the answer as it was when it throws: it builds what one entry adds and hands
// it over as its last step, so a failure half way through adds nothing.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/failure.h"
#include "base/record.h"
#include "base/value.h"

namespace domivo::records {

// The identifier of a stored entry (its eventID field), or of a field map or occurrence (its
// "EventID"); "?" when there is none to name.
inline std::string entryIdentifier(const Record& entry) {
  for (const auto& [name, value] : entry.fields()) {
    if (name == "eventID") return value.isNone() ? std::string("?") : value.str();
  }
  return "?";
}
inline std::string entryIdentifier(const ValueMap& fieldMap) {
  const Value* id = fieldMap.find(Value("EventID"));
  return id == nullptr || id->isNone() ? std::string("?") : id->str();
}
inline std::string entryIdentifier(const Value& held) {
  if (held.isRecord()) return entryIdentifier(*held.asRecord());
  return held.isMap() ? entryIdentifier(*held.asMap()) : std::string("?");
}

// "error : <where> left out entry <identifier> : <kind> ==> <text>".
inline std::string leftOutLine(std::string_view where, std::string_view identifier, const Error& e) {
  return "error : " + std::string(where) + " left out entry " + std::string(identifier) + " : " + describe(e);
}

// Runs work() for one entry (a stored Record, or a field map held in a Value). Answers true when it
// ran through; false when it threw an Error, after writing the one line, which names the entry by
// entryIdentifier() (read only then). Other exceptions (out of memory) are not one entry's fault and
// pass. Like guarded(), takes the lock rule of a work declared REQUIRES on trust: it runs it at once,
// and the compiler checks the rule at the function around the call.
template <class Entry, class Work>
bool readEntry(const FailureSink& sink, std::string_view where, const Entry& entry,
               Work&& work) NO_THREAD_SAFETY_ANALYSIS {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const Error& e) {
    sink(leftOutLine(where, entryIdentifier(entry), e));
    return false;
  }
}

}  // namespace domivo::records
