/*
 * Answers client requests by method name: processRequest looks the name up in one table and
 * dispatches to the page operation bound to it, under a guard that reports failures to the
 * application log. The rest serves those operations: popupDay fetches one day's occurrences and
 * logs what the view left out, and readPreferences lays the stored display limits over the
 * defaults.
 */
#include "handler/html/html_render.h"

#include <iterator>
#include <utility>

#include "base/record.h"
#include "odb/root_keys.h"
#include "records/root_keys.h"

namespace domivo::handler::html {
namespace {

constexpr const char* kEntryLine = "info :    class   Htmlrender;method    ";
constexpr const char* kNoMethodLine =
    "info :    class   Htmlrender;method    processrequest; no such method: ";
constexpr const char* kProcessRequestError = "error :    class   Htmlrender;method    processrequest";
constexpr const char* kPreferencesPage = "preferences";

// readPreferences pairs these by index with its value and fallback arrays, so all three must keep
// the same order and length.
constexpr const char* kPreferenceKeys[] = {"noEntcw", "noChr", "noEntow"};

}  // namespace

Htmlrender::Htmlrender(calendar::CalendarHandler& calendar, setup::SetupHandler& setup)
    : calendar_(calendar), setup_(setup) {}

const MethodTable<Htmlrender>& Htmlrender::table() {
  using H = Htmlrender;
  static const MethodTable<H> kTable{
      {"getDayPlannerDisplay", &positional<&H::getDayPlannerDisplay>},
      {"CalendarDisplay", &positional<&H::CalendarDisplay>},
      {"CalendarPrint", &positional<&H::CalendarPrint>},
      {"CalendarDisplayPopup", &positional<&H::CalendarDisplayPopup>},
      {"CalendarDisplayEditPopup", &positional<&H::CalendarDisplayEditPopup>},
  };
  return kTable;
}

Value Htmlrender::processRequest(const std::string& methodName, const Value& args) {
  log_App.write(kEntryLine + methodName);
  return guarded(log_App.sink(), kProcessRequestError, [&]() -> Value {
    // An unknown name is logged and answered with an empty Value, so dispatch only sees names the
    // table holds.
    if (!table().has(methodName)) {
      log_App.write(kNoMethodLine + methodName);
      return Value();
    }
    return table().dispatch(*this, methodName, args);
  });
}

void Htmlrender::writeLeftOut(const domain::calendar::LeftOut& leftOut) {
  for (const std::string& line : leftOut) log_App.write(line);
}

std::vector<domain::calendar::Occurrence> Htmlrender::popupDay(const std::vector<std::string>& members,
                                                               int day, int month, int year) {
  domain::calendar::DayList list =
      domain::calendar::monthViewDay(domain::StoreToken::heldByDispatcher(), members, day, month, year);
  writeLeftOut(list.leftOut);
  // The list is a member of a local, which a plain return would copy; the move hands the
  // occurrences over.
  return std::move(list.occurrences);
}

DisplayPreferences Htmlrender::readPreferences() {
  DisplayPreferences prefs;
  const DisplayPreferences defaults;
  int64_t* values[] = {&prefs.noEntcw, &prefs.noChr, &prefs.noEntow};
  const int64_t fallback[] = {defaults.noEntcw, defaults.noChr, defaults.noEntow};
  try {
    // Reading the page store through the set-up handler creates it when missing; only read it when
    // the set-up pages have stored one.
    if (!odb::storeRoot()->has_key(records::kSetup)) return prefs;
    const Value detail = setup_.getPageDetails(Value(kPreferencesPage));
    if (!detail.isMap()) return prefs;
    for (const auto& [member, stored] : *detail.asMap()) {
      const ValueMap& row = *stored.asMap();
      for (std::size_t i = 0; i < std::size(kPreferenceKeys); ++i) {
        const Value* v = row.find(Value(kPreferenceKeys[i]));
        // The first missing key ends the row: one with noEntcw and noEntow but no noChr changes
        // noEntcw alone.
        if (v == nullptr) break;
        // Zero or less falls back to the default, so a stored noChr of 0 gives 15; monthHtml casts
        // noChr to an unsigned size, where a negative would become huge.
        const int64_t n = v->toInt();
        *values[i] = n > 0 ? n : fallback[i];
      }
    }
  } catch (const std::exception&) {
    // Unreadable preferences are no error: the values read so far apply.
  }
  return prefs;
}

}  // namespace domivo::handler::html
