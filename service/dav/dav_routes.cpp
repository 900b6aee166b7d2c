#include "service/dav/dav_routes.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "base/text.h"
#include "domain/calendar/changes.h"
#include "domain/calendar/family.h"
#include "domain/store_token.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"
#include "records/record_ops.h"
#include "records/setup/sync_names.h"
#include "rpc/http_cache.h"
#include "service/dav/dav_auth.h"
#include "service/dav/dav_xml.h"
#include "service/dav/event_reader.h"
#include "service/dav/family_calendar.h"
#include "service/picture_get.h"
#include "service/web/refusal_log.h"

namespace domivo::service::dav {
namespace {

constexpr std::string_view kDavRoot = "/dav/";
constexpr std::string_view kPrincipals = "/dav/principals/";
constexpr std::string_view kCalendarHome = "/dav/calendars/";
constexpr std::string_view kFamilyCalendar = "/dav/calendars/family/";
constexpr std::string_view kAddressBooks = "/dav/addressbooks/";
constexpr std::string_view kWellKnownCalDav = "/.well-known/caldav";
constexpr std::string_view kWellKnownCardDav = "/.well-known/carddav";

constexpr char kChallenge[] = "Basic realm=\"Domivo family sync\", charset=\"UTF-8\"";
constexpr char kDavHeader[] = "1, 3, calendar-access, addressbook";
constexpr char kAllow[] = "OPTIONS, GET, HEAD, PROPFIND, REPORT, PUT, DELETE";
constexpr char kXmlType[] = "application/xml; charset=utf-8";
constexpr char kItemType[] = "text/calendar; charset=utf-8; component=vevent";
constexpr char kCalendarName[] = "Family";
constexpr char kSyncTokenPrefix[] = "urn:domivo:sync:";
constexpr char kOk[] = "HTTP/1.1 200 OK";
constexpr char kNotFound[] = "HTTP/1.1 404 Not Found";
constexpr char kRefusedPrefix[] = "info : DAV ; sign-in refused ; ";

std::string pathOf(std::string_view target) {
  if (const size_t query = target.find('?'); query != std::string_view::npos)
    target = target.substr(0, query);
  return std::string(target);
}

rpc::HttpReply answer(int status, std::string body = "", const char* type = kXmlType) {
  rpc::HttpReply reply{status, std::move(body), type, false, {}};
  reply.keepAlive = true;
  return reply;
}

rpc::HttpReply errorAnswer(int status, std::string_view ns, std::string_view local) {
  return answer(status, errorBody(ns, local));
}

enum class Kind { kRoot, kPrincipal, kCalendarHome, kCalendar, kItem, kAddressBookHome };

struct Resource {
  Kind kind;
  std::string href;
  const CalendarItem* item = nullptr;
};

std::string principalHref(const std::string& member) {
  return std::string(kPrincipals) + encodeSegment(member) + "/";
}
std::string addressBookHref(const std::string& member) {
  return std::string(kAddressBooks) + encodeSegment(member) + "/";
}

// The one segment under prefix ("<seg>" or "<seg>/"), decoded; nothing when the path has another shape.
std::optional<std::string> segmentUnder(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return std::nullopt;
  std::string_view rest = path.substr(prefix.size());
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.empty() || rest.find('/') != std::string_view::npos) return std::nullopt;
  return decodePercent(rest);
}

bool isCollectionPath(std::string_view path, std::string_view collection) {
  return path == collection || path == collection.substr(0, collection.size() - 1);
}

// Everything one request needs while the store lock is held.
class Request {
 public:
  Request(const rpc::HttpRequest& http, std::string member, const DavRoutes::Dispatch& dispatch)
      REQUIRES(odb::storeMutex())
      : http_(http), member_(std::move(member)), dispatch_(dispatch), calendar_(familyCalendar()) {}

  rpc::HttpReply serve() REQUIRES(odb::storeMutex());

 private:
  // The resource at path; 404 or 403 in status when there is none for this member.
  std::optional<Resource> resolve(const std::string& path, int* status) const;
  std::vector<Resource> children(const Resource& r) const;
  Resource itemResource(const CalendarItem& item) const {
    return Resource{Kind::kItem, std::string(kFamilyCalendar) + item.name, &item};
  }

  rpc::HttpReply propfind(const Resource& target);
  rpc::HttpReply get(const Resource& target, bool head) const;
  rpc::HttpReply report(const Resource& target);
  rpc::HttpReply remove(const Resource& target) REQUIRES(odb::storeMutex());
  rpc::HttpReply put(const std::string& path) REQUIRES(odb::storeMutex());

  // Adds r's answer for the properties asked to ms.
  void respond(MultiStatus& ms, const Resource& r, const PropRequest& asked) const;
  // The value of a property that is plain text, or nothing when name is no such property of r.
  std::optional<std::string> textProperty(const Resource& r, const QName& name) const;
  // Writes name's value for r under prop; false when r has no such property.
  bool property(MultiStatus& ms, pugi::xml_node prop, const Resource& r, const QName& name) const;
  std::vector<QName> allProps(const Resource& r) const;

  std::string syncToken() const { return kSyncTokenPrefix + calendar_.ctag; }

  const rpc::HttpRequest& http_;
  const std::string member_;
  const DavRoutes::Dispatch& dispatch_;
  const FamilyCalendar& calendar_;
  // A report's CALDAV:expand range (UTC date-times), or "" for calendar data as stored.
  std::string expandStart_, expandEnd_;
};

std::optional<Resource> Request::resolve(const std::string& path, int* status) const {
  *status = 404;
  // The root answers under the address it was asked by: a client compares the hrefs with it.
  if (path == "/") return Resource{Kind::kRoot, "/"};
  if (isCollectionPath(path, kDavRoot)) return Resource{Kind::kRoot, std::string(kDavRoot)};
  if (isCollectionPath(path, kCalendarHome)) return Resource{Kind::kCalendarHome, std::string(kCalendarHome)};
  if (isCollectionPath(path, kFamilyCalendar)) return Resource{Kind::kCalendar, std::string(kFamilyCalendar)};
  if (auto name = segmentUnder(path, kFamilyCalendar)) {
    if (path.ends_with('/')) return std::nullopt;
    if (const CalendarItem* item = calendar_.find(*name)) return itemResource(*item);
    return std::nullopt;
  }
  if (auto who = segmentUnder(path, kPrincipals)) {
    if (compareCaseless(*who, member_) != 0) {
      *status = 403;
      return std::nullopt;
    }
    return Resource{Kind::kPrincipal, principalHref(member_)};
  }
  if (auto who = segmentUnder(path, kAddressBooks)) {
    if (compareCaseless(*who, member_) != 0) {
      *status = 403;
      return std::nullopt;
    }
    return Resource{Kind::kAddressBookHome, addressBookHref(member_)};
  }
  return std::nullopt;
}

std::vector<Resource> Request::children(const Resource& r) const {
  std::vector<Resource> out;
  if (r.kind == Kind::kCalendarHome) out.push_back(Resource{Kind::kCalendar, std::string(kFamilyCalendar)});
  if (r.kind == Kind::kCalendar) {
    for (const CalendarItem& item : calendar_.items) out.push_back(itemResource(item));
  }
  return out;
}

std::vector<QName> Request::allProps(const Resource& r) const {
  std::vector<QName> names = {
      {kDavNs, "resourcetype"}, {kDavNs, "current-user-principal"}, {kDavNs, "current-user-privilege-set"}};
  auto add = [&names](const char* ns, const char* local) { names.push_back(QName{ns, local}); };
  switch (r.kind) {
    case Kind::kPrincipal:
      add(kDavNs, "displayname");
      add(kDavNs, "principal-URL");
      add(kCalDavNs, "calendar-home-set");
      add(kCardDavNs, "addressbook-home-set");
      break;
    case Kind::kCalendar:
      add(kDavNs, "displayname");
      add(kCalDavNs, "supported-calendar-component-set");
      add(kCalServerNs, "getctag");
      add(kDavNs, "sync-token");
      add(kDavNs, "getetag");
      add(kDavNs, "supported-report-set");
      break;
    case Kind::kItem:
      add(kDavNs, "getetag");
      add(kDavNs, "getcontenttype");
      add(kDavNs, "getcontentlength");
      break;
    default:
      break;
  }
  return names;
}

std::optional<std::string> Request::textProperty(const Resource& r, const QName& name) const {
  if (name.ns == kCalServerNs) {
    if (name.local == "getctag" && r.kind == Kind::kCalendar) return calendar_.ctag;
    return std::nullopt;
  }
  if (name.ns != kDavNs) return std::nullopt;
  const std::string& l = name.local;
  const bool item = r.kind == Kind::kItem;
  const bool calendar = r.kind == Kind::kCalendar;
  if (l == "displayname" && r.kind == Kind::kPrincipal) return member_;
  if (l == "displayname" && calendar) return std::string(kCalendarName);
  if (l == "getetag" && item) return r.item->etag;
  if (l == "getetag" && calendar) return "\"" + calendar_.ctag + "\"";
  if (l == "getcontenttype" && item) return std::string(kItemType);
  if (l == "getcontentlength" && item) return std::to_string(r.item->body.size());
  if (l == "sync-token" && calendar) return syncToken();
  return std::nullopt;
}

bool Request::property(MultiStatus& ms, pugi::xml_node prop, const Resource& r, const QName& name) const {
  if (std::optional<std::string> text = textProperty(r, name)) {
    ms.text(prop, name.ns, name.local, *text);
    return true;
  }
  const bool collection = r.kind != Kind::kItem;
  if (name.ns == kDavNs) {
    const std::string& l = name.local;
    if (l == "resourcetype") {
      pugi::xml_node type = ms.element(prop, name);
      if (collection) ms.element(type, kDavNs, "collection");
      if (r.kind == Kind::kPrincipal) ms.element(type, kDavNs, "principal");
      if (r.kind == Kind::kCalendar) ms.element(type, kCalDavNs, "calendar");
      return true;
    }
    if (l == "current-user-principal" || (l == "principal-URL" && r.kind == Kind::kPrincipal) ||
        (l == "owner" && r.kind == Kind::kPrincipal)) {
      ms.href(ms.element(prop, name), principalHref(member_));
      return true;
    }
    if (l == "current-user-privilege-set") {
      pugi::xml_node set = ms.element(prop, name);
      ms.element(ms.element(set, kDavNs, "privilege"), kDavNs, "read");
      if (r.kind == Kind::kCalendar || r.kind == Kind::kItem) {
        ms.element(ms.element(set, kDavNs, "privilege"), kCalDavNs, "read-free-busy");
      }
      // Entries may be added, changed and deleted; the collection itself is fixed.
      if (r.kind == Kind::kCalendar) {
        for (const char* p : {"bind", "unbind", "write-content"}) {
          ms.element(ms.element(set, kDavNs, "privilege"), kDavNs, p);
        }
      }
      if (r.kind == Kind::kItem) ms.element(ms.element(set, kDavNs, "privilege"), kDavNs, "write-content");
      return true;
    }
    if (l == "supported-report-set" && r.kind == Kind::kCalendar) {
      pugi::xml_node set = ms.element(prop, name);
      for (auto [ns, report] :
           {std::pair{kCalDavNs, "calendar-multiget"}, std::pair{kCalDavNs, "calendar-query"},
            std::pair{kDavNs, "sync-collection"}}) {
        ms.element(ms.element(ms.element(set, kDavNs, "supported-report"), kDavNs, "report"), ns, report);
      }
      return true;
    }
    return false;
  }
  if (name.ns == kCalDavNs) {
    if (name.local == "calendar-home-set" && r.kind == Kind::kPrincipal) {
      ms.href(ms.element(prop, name), std::string(kCalendarHome));
      return true;
    }
    if (name.local == "supported-calendar-component-set" && r.kind == Kind::kCalendar) {
      ms.element(ms.element(prop, name), kCalDavNs, "comp").append_attribute("name") = "VEVENT";
      return true;
    }
    if (name.local == "calendar-data" && r.kind == Kind::kItem) {
      const std::string body =
          expandStart_.empty() ? r.item->body : expandedBody(*r.item, expandStart_, expandEnd_);
      ms.element(prop, name).text() = body.c_str();
      return true;
    }
    return false;
  }
  if (name.ns == kCardDavNs && name.local == "addressbook-home-set" && r.kind == Kind::kPrincipal) {
    ms.href(ms.element(prop, name), addressBookHref(member_));
    return true;
  }
  return false;
}

void Request::respond(MultiStatus& ms, const Resource& r, const PropRequest& asked) const {
  pugi::xml_node response = ms.addResponse(r.href);
  if (asked.kind == PropRequest::Kind::kPropName) {
    pugi::xml_node prop = ms.addPropStat(response, kOk);
    for (const QName& name : allProps(r)) ms.element(prop, name);
    return;
  }
  const std::vector<QName> names = asked.kind == PropRequest::Kind::kAllProp ? allProps(r) : asked.names;
  pugi::xml_node found;
  std::vector<const QName*> missing;
  for (const QName& name : names) {
    if (!found) found = ms.addPropStat(response, kOk);
    if (!property(ms, found, r, name)) missing.push_back(&name);
  }
  if (!missing.empty()) {
    pugi::xml_node prop = ms.addPropStat(response, kNotFound);
    for (const QName* name : missing) ms.element(prop, *name);
  }
  // A propstat that holds nothing says nothing: drop it (all asked properties were missing).
  if (found && !found.first_child()) response.remove_child(found.parent());
}

rpc::HttpReply Request::propfind(const Resource& target) {
  PropRequest asked;
  if (!trim(http_.body).empty()) {
    auto doc = parseBody(http_.body);
    if (!doc) return answer(400, "", "text/plain");
    const pugi::xml_node root = doc->document_element();
    if (!qnameOf(root).is(kDavNs, "propfind")) return answer(400, "", "text/plain");
    asked = propRequestOf(root);
  }
  const std::string depth = std::string(trim(http_.header("Depth")));
  MultiStatus ms;
  respond(ms, target, asked);
  if (depth != "0") {
    for (const Resource& child : children(target)) respond(ms, child, asked);
  }
  return answer(207, ms.str());
}

rpc::HttpReply Request::get(const Resource& target, bool head) const {
  if (target.kind != Kind::kItem) {
    rpc::HttpReply reply =
        answer(200, head ? "" : std::string(kCalendarName) + "\n", "text/plain; charset=utf-8");
    return reply;
  }
  rpc::HttpReply reply = answer(200, head ? "" : target.item->body, kItemType);
  reply.headers.emplace_back("ETag", target.item->etag);
  const std::string ifNoneMatch = http_.header("If-None-Match");
  if (!ifNoneMatch.empty() && rpc::ifNoneMatchNames(ifNoneMatch, target.item->etag)) {
    reply.status = 304;
    reply.body.clear();
  }
  return reply;
}

rpc::HttpReply Request::report(const Resource& target) {
  auto doc = parseBody(http_.body);
  if (!doc) return answer(400, "", "text/plain");
  const pugi::xml_node root = doc->document_element();
  const QName kind = qnameOf(root);
  if (target.kind != Kind::kCalendar) return errorAnswer(403, kDavNs, "supported-report");
  const PropRequest asked = propRequestOf(root);
  const pugi::xml_node expand = childNamed(
      childNamed(childNamed(root, kDavNs, "prop"), kCalDavNs, "calendar-data"), kCalDavNs, "expand");
  if (expand) {
    expandStart_ = expand.attribute("start").value();
    expandEnd_ = expand.attribute("end").value();
    if (expandStart_.empty() || expandEnd_.empty()) return errorAnswer(403, kCalDavNs, "valid-filter");
  }
  MultiStatus ms;
  if (kind.is(kCalDavNs, "calendar-multiget")) {
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || !qnameOf(c).is(kDavNs, "href")) continue;
      const std::string href(trim(c.text().get()));
      int status = 404;
      std::optional<Resource> r = resolve(pathOf(href), &status);
      if (r && r->kind == Kind::kItem) {
        respond(ms, *r, asked);
      } else {
        ms.addStatusResponse(href, kNotFound);
      }
    }
    return answer(207, ms.str());
  }
  if (kind.is(kCalDavNs, "calendar-query")) {
    // filter: VCALENDAR > VEVENT, optionally with a time-range; other filters are not supported.
    const pugi::xml_node filter = childNamed(root, kCalDavNs, "filter");
    const pugi::xml_node calendar = childNamed(filter, kCalDavNs, "comp-filter");
    if (!filter || !calendar || std::string_view(calendar.attribute("name").value()) != "VCALENDAR") {
      return errorAnswer(403, kCalDavNs, "valid-filter");
    }
    std::string start, end;
    bool any = true;
    if (const pugi::xml_node event = childNamed(calendar, kCalDavNs, "comp-filter")) {
      const std::string_view comp = event.attribute("name").value();
      if (comp != "VEVENT") any = false;  // only VEVENTs live here
      if (const pugi::xml_node range = childNamed(event, kCalDavNs, "time-range")) {
        start = range.attribute("start").value();
        end = range.attribute("end").value();
      }
    }
    if (any) {
      for (const CalendarItem& item : calendar_.items) {
        if ((start.empty() && end.empty()) || overlaps(item, start, end))
          respond(ms, itemResource(item), asked);
      }
    }
    return answer(207, ms.str());
  }
  if (kind.is(kDavNs, "sync-collection")) {
    const std::string token = std::string(trim(childNamed(root, kDavNs, "sync-token").text().get()));
    if (!token.empty() && token != syncToken()) return errorAnswer(403, kDavNs, "valid-sync-token");
    if (token.empty()) {
      for (const CalendarItem& item : calendar_.items) respond(ms, itemResource(item), asked);
    }
    ms.syncToken(syncToken());
    return answer(207, ms.str());
  }
  return errorAnswer(403, kDavNs, "supported-report");
}

// Whether an If-Match value ("*" or strong tags separated by commas) lets a change of a resource with
// tag go ahead. No header: yes.
bool ifMatchAllows(std::string_view ifMatch, std::string_view tag) {
  if (trim(ifMatch).empty()) return true;
  for (std::string_view item : rpc::headerItems(ifMatch)) {
    if (item == "*" || item == tag) return true;
  }
  return false;
}

rpc::HttpReply Request::remove(const Resource& target) {
  if (!ifMatchAllows(http_.header("If-Match"), target.item->etag)) return answer(412, "", "text/plain");
  const std::string& id = target.item->entryId;
  const std::string& day = target.item->day;
  constexpr int64_t kWholeEntry = 1;
  constexpr int64_t kOneDay = 2;
  // As a page sends it: the argument list is the operation's one list of values.
  const Value args = Value::newList({Value(id), Value(day), Value(day.empty() ? kWholeEntry : kOneDay)});
  odb::WriteScope writes;  // the deletion and the forgotten names in one commit
  const Value done = dispatch_(Value("handler.CalendarHandler"), Value("DeleteEvent"), args);
  // Nothing: the calendar could not delete it (an entry the calendar's pages do not delete either, or
  // the commit failed); the handler has logged why, and nothing changed.
  if (done.isNone() || (done.isBool() && !done.asBool())) return errorAnswer(403, kDavNs, "need-privileges");
  if (day.empty() && records::dropSyncName(id)) records::commitCurrent();
  if (!writes.finish()) return answer(507, "", "text/plain");
  return answer(204, "", "text/plain");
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

rpc::HttpReply Request::serve() {
  const std::string& method = http_.method;
  const std::string path = pathOf(http_.target);
  // Writes are refused before the target is looked up: a new entry's address names nothing yet.
  const bool write = method == "PUT" || method == "DELETE" || method == "PROPPATCH" || method == "MKCOL" ||
                     method == "MKCALENDAR" || method == "MOVE" || method == "COPY" || method == "POST";
  // A DELETE of an entry is served; one of a missing entry answers 404 below.
  const bool inFamily = segmentUnder(path, kFamilyCalendar) && !path.ends_with('/');
  if (method == "PUT" && inFamily) return put(path);
  const bool deletesEntry = method == "DELETE" && inFamily;
  if (write && !deletesEntry && std::string_view(path).starts_with(kCalendarHome)) {
    return errorAnswer(403, kDavNs, "need-privileges");
  }
  int status = 404;
  std::optional<Resource> target = resolve(path, &status);
  if (!target) return answer(status, "", "text/plain");
  if (method == "PROPFIND") return propfind(*target);
  if (method == "GET" || method == "HEAD") return get(*target, method == "HEAD");
  if (method == "REPORT") return report(*target);
  if (method == "DELETE" && target->kind == Kind::kItem) return remove(*target);
  if (write) return errorAnswer(403, kDavNs, "need-privileges");
  rpc::HttpReply reply = answer(405, "", "text/plain");
  reply.headers.emplace_back("Allow", kAllow);
  return reply;
}

}  // namespace

struct DavRoutes::State {
  explicit State(Dispatch d) : dispatch(std::move(d)) {}
  Dispatch dispatch;
  DavAuth auth;
  web::RefusalLog log{web::appLogSink()};
};

DavRoutes::DavRoutes(Dispatch dispatch) : state_(std::make_unique<State>(std::move(dispatch))) {}
DavRoutes::~DavRoutes() = default;

bool DavRoutes::isDavRequest(const rpc::HttpRequest& request) {
  const std::string path = pathOf(request.target);
  const std::string_view p(path);
  if (p.starts_with(kDavRoot) || p == "/dav") return true;
  for (std::string_view known : {kWellKnownCalDav, kWellKnownCardDav}) {
    if (p == known || (p.size() == known.size() + 1 && p.starts_with(known) && p.back() == '/')) return true;
  }
  const std::string& m = request.method;
  return p == "/" && (m == "PROPFIND" || m == "REPORT" || m == "OPTIONS");
}

std::optional<rpc::HttpReply> DavRoutes::serve(const rpc::HttpRequest& request) {
  if (!isDavRequest(request)) return std::nullopt;
  if (request.method == "OPTIONS") {
    rpc::HttpReply reply = answer(200, "", "text/plain");
    reply.headers = {{"DAV", kDavHeader}, {"Allow", kAllow}};
    return reply;
  }
  try {
    MutexLock lock(odb::storeMutex());
    const domain::StoreToken store = domain::StoreToken::takenHere();
    const AuthResult who = state_->auth.check(store, request);
    const std::string path = pathOf(request.target);
    if (std::string_view(path).starts_with("/.well-known/")) {
      rpc::HttpReply reply = answer(301, "", "text/plain");
      reply.headers.emplace_back("Location", who.kind == AuthResult::Kind::kMember ? principalHref(who.member)
                                                                                   : std::string(kDavRoot));
      return reply;
    }
    if (who.kind != AuthResult::Kind::kMember) {
      const bool throttled = who.kind == AuthResult::Kind::kThrottled;
      const char* why = who.kind == AuthResult::Kind::kMissing ? "no credentials"
                        : throttled                            ? "too many failures, not checked"
                                                               : "wrong user or password";
      state_->log.write(kRefusedPrefix + web::printableForLog(request.peer) + " ; user \"" +
                        web::printableForLog(who.user) + "\" ; " + why);
      rpc::HttpReply reply = answer(throttled ? 429 : 401, "", "text/plain");
      if (throttled) {
        reply.headers.emplace_back("Retry-After", std::to_string(who.retryAfter.count()));
      } else {
        reply.headers.emplace_back("WWW-Authenticate", kChallenge);
      }
      return reply;
    }
    Request one(request, who.member, state_->dispatch);
    rpc::HttpReply reply = one.serve();
    reply.headers.emplace_back("DAV", kDavHeader);
    return reply;
  } catch (const std::exception&) {
    return answer(500, "", "text/plain");
  }
}

}  // namespace domivo::service::dav
