/*
 * Presents the household's events as CalDAV items made from the iCalendar feed. build has the feed
 * written, split cuts it into header, time zones and VEVENT blocks, and the blocks of one UID
 * become one item with its own body, etag and name. familyCalendar keeps the result in one
 * process-wide Kept and rebuilds it when the records or the day change; since build requires the
 * store mutex, callers must hold it. overlaps and expandedBody need no store: they parse an item's
 * body again with libical to answer time-range questions.
 */
#include "service/dav/family_calendar.h"

#include <libical/ical.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>

#include "base/clock.h"
#include "base/record.h"
#include "handler/calendar/ical_feed.h"
#include "handler/calendar/ical_lines.h"
#include "handler/calendar/ical_zone.h"
#include "odb/root_keys.h"
#include "records/calendar/event_list_obj.h"
#include "records/root_keys.h"
#include "records/setup/sync_names.h"
#include "rpc/http_cache.h"

namespace domivo::service::dav {
namespace {

constexpr std::string_view kCrlf = "\r\n";

// The feed split into its parts.
struct FeedParts {
  std::string head;                                         // VERSION, PRODID, CALSCALE lines
  std::string zones;                                        // the VTIMEZONE blocks
  std::vector<std::pair<std::string, std::string>> events;  // (UID, VEVENT block) in order
};

// The value of a property line of a block (its continuation lines unfolded), or "".
std::string propertyOf(std::string_view block, std::string_view name) {
  // Matches only a line where the name is followed directly by a colon, so a property with
  // parameters is passed over. The value comes back as written, with its backslash escapes still
  // in place.
  size_t at = 0;
  while (at < block.size()) {
    size_t end = block.find(kCrlf, at);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(at, end - at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
      std::string value(line.substr(name.size() + 1));
      // Continuation lines begin with one blank, which unfolding drops.
      size_t next = end + kCrlf.size();
      while (next < block.size() && (block[next] == ' ' || block[next] == '\t')) {
        size_t nend = block.find(kCrlf, next);
        if (nend == std::string_view::npos) nend = block.size();
        value.append(block.substr(next + 1, nend - next - 1));
        next = nend + kCrlf.size();
      }
      return value;
    }
    at = end + kCrlf.size();
  }
  return "";
}

// Cuts the feed line by line, with depth telling where a line belongs. Lines outside a VCALENDAR
// are skipped, and a component that is neither VEVENT nor VTIMEZONE is read to its END and then
// dropped.
FeedParts split(const std::string& feed) {
  FeedParts out;
  std::string block;  // the component being read, from its BEGIN line
  std::string_view kind;
  int depth = 0;  // inside VCALENDAR: 1; inside a component of it: 2 and more
  size_t at = 0;
  while (at < feed.size()) {
    size_t end = feed.find(kCrlf, at);
    if (end == std::string::npos) end = feed.size();
    const std::string_view line(feed.data() + at, end - at);
    at = end + kCrlf.size();
    const bool begins = line.starts_with("BEGIN:");
    const bool ends = line.starts_with("END:");
    if (depth == 0) {
      if (line == "BEGIN:VCALENDAR") depth = 1;
      continue;
    }
    if (depth == 1) {
      if (begins) {
        depth = 2;
        // kind points at string literals, not into the feed or the block, so it stays valid while
        // block grows and is moved.
        kind = line == "BEGIN:VEVENT" ? "VEVENT" : line == "BEGIN:VTIMEZONE" ? "VTIMEZONE" : "";
        block.assign(line).append(kCrlf);
      } else if (ends) {
        depth = 0;
      } else if (line.starts_with("VERSION:") || line.starts_with("PRODID:") ||
                 line.starts_with("CALSCALE:")) {
        out.head.append(line).append(kCrlf);
      }
      continue;
    }
    block.append(line).append(kCrlf);
    // Nested components raise depth, so that only the outer END closes the block: in a VTIMEZONE,
    // BEGIN:STANDARD goes from 2 to 3, END:STANDARD back to 2, and END:VTIMEZONE to 1.
    if (begins) ++depth;
    if (ends && --depth == 1) {
      if (kind == "VEVENT") {
        // std::move is only a cast here. The block is emptied inside emplace_back, after
        // propertyOf has read it, in whichever order the arguments are evaluated. The clear below
        // then gives the moved-from string a known state again.
        out.events.emplace_back(propertyOf(block, "UID"), std::move(block));
      } else if (kind == "VTIMEZONE") {
        out.zones += block;
      }
      block.clear();
    }
  }
  return out;
}

// The VEVENT block with its UID line replaced by one for uid (folded as content lines are).
std::string withUid(const std::string& block, const std::string& uid) {
  // The leading CRLF ties the match to the start of a line, so "UID:" inside another value is not
  // taken. at + 2 steps over that CRLF, which stays in the result.
  const size_t at = block.find("\r\nUID:");
  if (at == std::string::npos) return block;
  size_t end = block.find(kCrlf, at + 2);
  // A folded UID runs on over lines that begin with a blank; end moves to the CRLF of the last
  // one, so no remainder of the old value is left behind.
  while (end != std::string::npos && end + 2 < block.size() &&
         (block[end + 2] == ' ' || block[end + 2] == '\t')) {
    end = block.find(kCrlf, end + 2);
  }
  if (end == std::string::npos) return block;
  std::string line;
  handler::calendar::appendContentLine(line, "UID:" + handler::calendar::icalEscape(uid));
  // The tail starts after the old line's CRLF, so the new line has to bring its own line end.
  return block.substr(0, at + 2) + line + block.substr(end + 2);
}

// The last calendar built and what it was built from. today is a number such as 20240611, and
// built is false until the first build has finished.
struct Kept {
  uint64_t generation = 0;
  int today = 0;
  bool built = false;
  FamilyCalendar calendar;
};

// The static guards only its own construction; reading and replacing the contents relies on the
// lock that build requires.
Kept& kept() {
  static Kept k;
  return k;
}

FamilyCalendar build(const std::tm& now) REQUIRES(odb::storeMutex()) {
  handler::calendar::FeedRequest request;
  request.year = now.tm_year + 1900;
  request.month = now.tm_mon + 1;
  // The zone name is looked up once per process; a later change of the system's zone does not
  // reach the feed.
  static const std::string zone = handler::calendar::systemZoneName();
  request.zone = zone;
  // Etags are computed from the text of the feed, so the stamp must not follow the clock: a moving
  // stamp in that text would make every item look changed after each rebuild.
  request.stamp = kItemStamp;
  const records::EventListPtr events = eventContainer();
  const FeedParts parts = split(handler::calendar::buildIcalFeed(events.get(), request));

  FamilyCalendar out;
  const std::map<std::string, records::SyncName> names = records::syncNames();
  std::map<std::string, size_t> byUid;
  // Runs parallel to out.items: entry i is the decoded name of item i. Each push to one needs a
  // push to the other, and a block joined to an earlier item adds to neither.
  std::vector<std::string> decodedNames;
  for (const auto& [uid, block] : parts.events) {
    if (uid.empty()) continue;
    // The value is the index the item will get if it is new, which is the size before the push.
    auto [it, fresh] = byUid.emplace(uid, out.items.size());
    if (!fresh) {
      out.items[it->second].body += block;
      continue;
    }
    auto [id, day] = entryOfFeedUid(uid);
    // Only a whole entry can carry the resource name and UID recorded in syncNames; an item for a
    // single day always gets a name derived from its feed UID.
    const auto named = day.empty() ? names.find(id) : names.end();
    if (named == names.end()) {
      out.items.push_back(CalendarItem{itemName(uid), uid, id, day, block, ""});
      decodedNames.push_back(uid + ".ics");
    } else {
      const records::SyncName& given = named->second;
      out.items.push_back(
          CalendarItem{encodeSegment(given.resource), given.uid, id, "", withUid(block, given.uid), ""});
      decodedNames.push_back(given.resource);
    }
  }
  std::string listing;
  for (size_t i = 0; i < out.items.size(); ++i) {
    CalendarItem& item = out.items[i];
    // The time zone blocks are added only to bodies that refer to one, so a change to them leaves
    // the etags of the other items alone.
    const bool zoned = item.body.find(";TZID=") != std::string::npos;
    item.body = "BEGIN:VCALENDAR\r\n" + parts.head + (zoned ? parts.zones : std::string()) + item.body +
                "END:VCALENDAR\r\n";
    // The etag covers the finished body, so it must come after the wrapping above.
    item.etag = rpc::entityTag(item.body);
    out.byName.emplace(decodedNames[i], i);
    // The listing holds each name and etag, so adding, removing, renaming or changing an item
    // changes the ctag as well.
    listing += item.name + " " + item.etag + "\n";
  }
  const std::string tag = rpc::entityTag(listing);
  // Drops the first and last character of the tag, taken to be its quotes.
  out.ctag = tag.substr(1, tag.size() - 2);
  return out;
}

}  // namespace

// Splits a feed UID into the entry's id and, for an item of one day, that day. With the domain
// suffix removed, "abc-20240611" has its last dash at 3 and 12 - 3 = 9, a dash and eight digits,
// so it gives "abc" and "06/11/2024". "abc-2024" fails the length test and comes back whole with
// an empty day.
std::pair<std::string, std::string> entryOfFeedUid(std::string_view uid) {
  constexpr std::string_view kDomain = "@domivo";
  if (uid.ends_with(kDomain)) uid.remove_suffix(kDomain.size());
  const size_t dash = uid.rfind('-');
  if (dash != std::string_view::npos && uid.size() - dash == 9 &&
      uid.substr(dash + 1).find_first_not_of("0123456789") == std::string_view::npos) {
    const std::string_view d = uid.substr(dash + 1);
    return {
        std::string(uid.substr(0, dash)),
        std::string(d.substr(4, 2)) + "/" + std::string(d.substr(6, 2)) + "/" + std::string(d.substr(0, 4))};
  }
  return {std::string(uid), ""};
}

// Gives null while the store has no event list yet, so callers have to check.
records::EventListPtr eventContainer() {
  auto root = odb::storeRoot();
  if (!root->has_key(records::kEvents)) return nullptr;
  return root->getItem(records::kEvents).as<records::EventListObj>();
}

// Takes the name after percent-decoding, as byName is keyed that way. The pointer leads into items
// and is good only until the calendar is rebuilt; an unknown name gives null.
const CalendarItem* FamilyCalendar::find(const std::string& decodedName) const {
  auto it = byName.find(decodedName);
  return it == byName.end() ? nullptr : &items[it->second];
}

// The encoded counterpart of the key uid + ".ics" that build puts in byName; the two must be
// changed together.
std::string itemName(const std::string& uid) { return encodeSegment(uid) + ".ics"; }

std::string encodeSegment(std::string_view text) {
  std::string out;
  // Reads bytes as unsigned: a negative char would reach snprintf as a large int and print more
  // than two hex digits. A two-byte UTF-8 letter becomes two escapes such as %C3%A9, and a slash
  // becomes %2F, so the text stays one path segment.
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '@';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The reference leads to the shared copy, which a later call may replace; callers must finish with
// it, and with item pointers from find, before giving up the lock.
const FamilyCalendar& familyCalendar() {
  const std::tm now = clock::localTime(clock::now());
  const int today = (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday;
  Kept& k = kept();
  const uint64_t generation = Record::changeGeneration();
  // The day counts as well as the records, because build hands the current year and month to the
  // feed.
  if (!k.built || k.generation != generation || k.today != today) {
    k.calendar = build(now);
    // Building never changes a record, so the generation read before it still describes the result.
    k.generation = generation;
    k.today = today;
    k.built = true;
  }
  return k.calendar;
}

namespace {

struct ComponentFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

// The callback for each instance libical finds in the range; found is the address of the flag in
// overlaps, and it is only ever set to true.
void noteInstance(icalcomponent*, struct icaltime_span*, void* found) { *static_cast<bool*>(found) = true; }

}  // namespace

// Tells whether some instance of the item falls in the range. An empty start means 1970 and an
// empty end means 2100; a bound or body that cannot be read gives false.
bool overlaps(const CalendarItem& item, const std::string& start, const std::string& end) {
  std::unique_ptr<icalcomponent, ComponentFree> calendar(icalparser_parse_string(item.body.c_str()));
  if (!calendar) return false;
  const icaltimetype from = start.empty()
                                ? icaltime_from_timet_with_zone(0, 0, icaltimezone_get_utc_timezone())
                                : icaltime_from_string(start.c_str());
  const icaltimetype to =
      end.empty() ? icaltime_from_string("21000101T000000Z") : icaltime_from_string(end.c_str());
  if (icaltime_is_null_time(from) || icaltime_is_null_time(to)) return false;
  bool found = false;
  for (icalcomponent* event = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
       event != nullptr && !found;
       event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
    icalcomponent_foreach_recurrence(event, from, to, noteInstance, &found);
  }
  return found;
}

namespace {

// At most this many instances of one rule are looked at: a rule without an end stops here.
constexpr int kMaxInstances = 5000;

// t in UTC; dates and floating times as they are.
icaltimetype inUtc(icaltimetype t) {
  if (icaltime_is_date(t) || t.zone == nullptr) return t;
  return icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
}

bool sameInstant(icaltimetype a, icaltimetype b) {
  // When either side is a DATE there is no time to match, so the days alone decide.
  if (icaltime_is_date(a) || icaltime_is_date(b)) return icaltime_compare_date_only(a, b) == 0;
  return icaltime_compare(inUtc(a), inUtc(b)) == 0;
}

void removeAll(icalcomponent* c, icalproperty_kind kind) {
  // Asks for the first property again each time, since removing one disturbs a running iteration.
  // Removal only detaches the property, so it has to be freed here.
  while (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
    icalcomponent_remove_property(c, p);
    icalproperty_free(p);
  }
}

// A copy of event for the instance starting at start (lasting `length`), in UTC, with RECURRENCE-ID
// when the event repeats.
icalcomponent* instanceOf(icalcomponent* event, icaltimetype start, icaldurationtype length, bool repeats) {
  // The caller owns the clone until it adds it to a calendar. The rule and its dates are stripped
  // so that the instance does not repeat by itself, and start and end are stripped to be written
  // anew.
  icalcomponent* copy = icalcomponent_new_clone(event);
  for (icalproperty_kind kind :
       {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY,
        ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY, ICAL_RECURRENCEID_PROPERTY}) {
    removeAll(copy, kind);
  }
  const icaltimetype from = inUtc(start);
  icaltimetype to = icaltime_add(start, length);
  to = inUtc(to);
  icalcomponent_add_property(copy, icalproperty_new_dtstart(from));
  // An event without a length gets no DTEND, rather than one equal to its start.
  if (!icaldurationtype_is_null_duration(length))
    icalcomponent_add_property(copy, icalproperty_new_dtend(to));
  if (repeats) icalcomponent_add_property(copy, icalproperty_new_recurrenceid(from));
  return copy;
}

}  // namespace

// Writes the item as separate instances within the range, without its rule. No VTIMEZONE is copied
// because instanceOf turns zoned times into UTC. Unlike in overlaps both bounds are required; an
// unreadable bound or body gives "".
std::string expandedBody(const CalendarItem& item, const std::string& start, const std::string& end) {
  std::unique_ptr<icalcomponent, ComponentFree> calendar(icalparser_parse_string(item.body.c_str()));
  if (!calendar) return "";
  const icaltimetype rangeStart = icaltime_from_string(start.c_str());
  const icaltimetype rangeEnd = icaltime_from_string(end.c_str());
  if (icaltime_is_null_time(rangeStart) || icaltime_is_null_time(rangeEnd)) return "";
  std::unique_ptr<icalcomponent, ComponentFree> out(icalcomponent_new_vcalendar());
  icalcomponent_add_property(out.get(), icalproperty_new_version("2.0"));
  if (icalproperty* prodid = icalcomponent_get_first_property(calendar.get(), ICAL_PRODID_PROPERTY)) {
    // Cloned because the original belongs to calendar, and both trees free their own properties.
    icalcomponent_add_property(out.get(), icalproperty_new_clone(prodid));
  }
  for (icalcomponent* event = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT);
       event != nullptr; event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
    const icaltimetype first = icalcomponent_get_dtstart(event);
    if (icaltime_is_null_time(first)) continue;
    const icaltimetype last = icalcomponent_get_dtend(event);
    icaldurationtype length =
        icaltime_is_null_time(last) ? icaldurationtype_null_duration() : icaltime_subtract(last, first);
    if (icaltime_is_date(first) && icaldurationtype_is_null_duration(length)) {
      length = icaldurationtype_from_int(24 * 60 * 60);  // an all-day event lasts its day
    }
    std::vector<icaltimetype> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
      icaltimetype ex = icalproperty_get_exdate(p);
      if (ex.zone == nullptr && !icaltime_is_date(ex) && !icaltime_is_utc(ex)) ex.zone = first.zone;
      excluded.push_back(ex);
    }
    auto overlapping = [&](icaltimetype s) {
      const icaltimetype e = icaltime_add(s, length);
      const bool zeroLength = icaldurationtype_is_null_duration(length);
      // The range includes its start but not its end. For 10:00 to 12:00, an event from 9:00 to
      // 10:00 is out, one starting at 12:00 is out, and one without length at 10:00 is in.
      return icaltime_compare(inUtc(s), rangeEnd) < 0 &&
             (zeroLength ? icaltime_compare(inUtc(s), rangeStart) >= 0
                         : icaltime_compare(inUtc(e), rangeStart) > 0);
    };
    icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    if (rule == nullptr) {
      if (overlapping(first)) icalcomponent_add_component(out.get(), instanceOf(event, first, length, false));
      continue;
    }
    icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rule), first);
    if (it == nullptr) continue;
    int seen = 0;
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && seen < kMaxInstances;
         t = icalrecur_iterator_next(it), ++seen) {
      // Sets DTSTART's zone on the instance; with no zone, inUtc would leave its hours unconverted
      // and the comparisons would be off by the offset.
      t.zone = first.zone;
      // Instances come in rising order, so the first at or past the end finishes the walk. Those
      // before the range are still walked and count towards kMaxInstances.
      if (icaltime_compare(inUtc(t), rangeEnd) >= 0) break;
      bool skip = false;
      for (const icaltimetype& ex : excluded) skip = skip || sameInstant(ex, t);
      // add_component hands the new instance to out, which frees it along with the rest.
      if (!skip && overlapping(t)) icalcomponent_add_component(out.get(), instanceOf(event, t, length, true));
    }
    icalrecur_iterator_free(it);
  }
  char* text = icalcomponent_as_ical_string_r(out.get());
  std::string body = text ? text : "";
  // The _r form returns a buffer the caller must free; freeing null does nothing.
  std::free(text);
  return body;
}

}  // namespace domivo::service::dav
