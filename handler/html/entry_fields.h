// Reading the fields of an entry map (the calendar's field map of one entry or occurrence) the way the
// HTML pages need them.
#pragma once

#include <exception>
#include <string>

#include "base/value.h"

namespace domivo::handler::html {

// The field's text form, or "" when the entry has no such field.
inline std::string fieldText(const ValueMap& entry, const char* key) {
  const Value* v = entry.find(Value(key));
  return v == nullptr ? std::string() : v->str();
}

// The entry's start time. An occurrence leaves out every field whose value is the empty text, so an
// entry stored without a time may come without "StartTime": that is the empty text, no time.
inline std::string startTimeText(const ValueMap& entry) { return fieldText(entry, "StartTime"); }

// Whether the field is present and reads "1" (a set flag, sent as 1 or "1").
inline bool flagIs(const ValueMap& entry, const char* key, const char* text) {
  const Value* v = entry.find(Value(key));
  return v != nullptr && v->str() == text;
}

// A holiday entry of the month page and the popups: `Holiday` present with a non-zero number.
inline bool isHolidayEntry(const ValueMap& entry) {
  const Value* holiday = entry.find(Value("Holiday"));
  if (holiday == nullptr) return false;
  try {
    return holiday->toInt() != 0;
  } catch (const std::exception&) {
    return false;  // a text that is no number marks no holiday
  }
}

}  // namespace domivo::handler::html
