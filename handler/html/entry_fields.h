// Reading the fields of an occurrence (domain/calendar/occurrence.h) the way the HTML pages need them:
// a field a page cannot do without is an error of that one entry, which the page leaves out
// (records/calendar/entry_walk.h).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "domain/calendar/occurrence.h"

namespace domivo::handler::html {

using domain::calendar::Occurrence;

// The text of a field the page needs; KeyError naming the field when the occurrence has none.
inline std::string required(std::optional<std::string> field, const char* name) {
  if (!field) throw KeyError(name);
  return std::move(*field);
}

inline std::string idOf(const Occurrence& o) { return required(o.id(), "EventID"); }
inline std::string typeOf(const Occurrence& o) { return required(o.type(), "EventType"); }
inline std::string titleOf(const Occurrence& o) { return required(o.title(), "EventName"); }
// The title where only text will do (the month grid): TypeError for one stored as another kind.
inline std::string textTitleOf(const Occurrence& o) {
  std::string title = titleOf(o);
  if (!o.titleIsText()) throw TypeError("the title is not text: " + title);
  return title;
}
inline std::vector<std::string> membersOf(const Occurrence& o) {
  std::optional<std::vector<std::string>> members = o.members();
  if (!members) throw KeyError("UsersArray");
  return std::move(*members);
}

// The entry's start time. An occurrence leaves out every field whose value is the empty text, so an
// entry stored without a time may come without "StartTime": that is the empty text, no time.
inline std::string startTimeText(const Occurrence& o) { return o.startTime().value_or(""); }

}  // namespace domivo::handler::html
