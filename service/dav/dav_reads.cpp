// The reading half of a sync request: resolving paths, PROPFIND, GET and the REPORTs.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "rpc/http_cache.h"
#include "service/dav/dav_request.h"
#include "service/dav/family_calendar.h"

namespace domivo::service::dav::detail {

// Maps a path to the resource it names. *status matters only when nothing is returned: 404 for an
// unknown path, 403 for another member's principal or address book. Apart from "/", the href comes
// from our own constants and the member's stored spelling, not from the path as the client typed
// it.
std::optional<Resource> Request::resolve(const std::string& path, int* status) const {
  *status = 404;
  // The root answers under the address it was asked by: a client compares the hrefs with it.
  if (path == "/") return Resource{Kind::kRoot, "/"};
  if (isCollectionPath(path, kDavRoot)) return Resource{Kind::kRoot, std::string(kDavRoot)};
  if (isCollectionPath(path, kCalendarHome)) return Resource{Kind::kCalendarHome, std::string(kCalendarHome)};
  if (isCollectionPath(path, kFamilyCalendar)) return Resource{Kind::kCalendar, std::string(kFamilyCalendar)};
  if (auto name = segmentUnder(path, kFamilyCalendar)) {
    // An entry is not a collection, so its address with a slash at the end names nothing.
    if (path.ends_with('/')) return std::nullopt;
    if (const CalendarItem* item = calendar_.find(*name)) return itemResource(*item);
    return std::nullopt;
  }
  if (auto who = segmentUnder(path, kPrincipals)) {
    // Letter case is ignored here, while principalHref(member_) below gives one spelling: a client
    // asking with other capitals still gets the same href each time.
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

// One level down only: the calendar home holds the calendar, the calendar its entries. For the
// other kinds the list is empty, the root included.
std::vector<Resource> Request::children(const Resource& r) const {
  std::vector<Resource> out;
  if (r.kind == Kind::kCalendarHome) out.push_back(Resource{Kind::kCalendar, std::string(kFamilyCalendar)});
  if (r.kind == Kind::kCalendar) {
    for (const CalendarItem& item : calendar_.items) out.push_back(itemResource(item));
  }
  return out;
}

// The names reported for allprop and propname. Each one listed must be answered by property() for
// that kind, or an allprop request would report it as missing. The reverse is not needed:
// calendar-data and a principal's owner are answered only when asked for by name.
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

// The properties whose value is plain text. Nothing means that the name is unknown here or does
// not fit this kind of resource; property() then tries the ones built from elements.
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
  // An ETag is a quoted string, getctag is not, so the same value goes out in two forms: a ctag of
  // 5 becomes "5" with its quotes here.
  if (l == "getetag" && calendar) return "\"" + calendar_.ctag + "\"";
  if (l == "getcontenttype" && item) return std::string(kItemType);
  // Counts the bytes of the stored body, the one get() sends; an expanded calendar-data may differ
  // in length.
  if (l == "getcontentlength" && item) return std::to_string(r.item->body.size());
  if (l == "sync-token" && calendar) return syncToken();
  return std::nullopt;
}

// Writes one property under prop and returns true, or returns false with prop untouched. respond()
// relies on the second half: an element added before a false would show up both as found and as
// missing.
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
      // An entry gets write-content but not unbind: in WebDAV access control, removing a member is
      // a privilege on the collection that holds it, which the calendar grants above.
      if (r.kind == Kind::kItem) ms.element(ms.element(set, kDavNs, "privilege"), kDavNs, "write-content");
      return true;
    }
    if (l == "supported-report-set" && r.kind == Kind::kCalendar) {
      pugi::xml_node set = ms.element(prop, name);
      for (auto [ns, report] :
           {std::pair{kCalDavNs, "calendar-multiget"}, std::pair{kCalDavNs, "calendar-query"},
            std::pair{kDavNs, "sync-collection"}}) {
        // WebDAV wants each report wrapped twice: supported-report, then report, then the element
        // naming it.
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
      // report() fills the expand range before it calls respond(); while it is empty the stored
      // body goes out unchanged. Testing the start alone is enough because report() refuses a
      // range with only one end.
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

// Adds one response for r, with found properties under a 200 propstat and the rest under a 404
// one. Asked for getetag and owner, an entry answers the first under 200 and the second under 404,
// since owner is served for principals only.
void Request::respond(MultiStatus& ms, const Resource& r, const PropRequest& asked) const {
  pugi::xml_node response = ms.addResponse(r.href);
  // propname asks which properties exist, so the elements are left empty and property() is not
  // called.
  if (asked.kind == PropRequest::Kind::kPropName) {
    pugi::xml_node prop = ms.addPropStat(response, kOk);
    for (const QName& name : allProps(r)) ms.element(prop, name);
    return;
  }
  const std::vector<QName> names = asked.kind == PropRequest::Kind::kAllProp ? allProps(r) : asked.names;
  pugi::xml_node found;
  std::vector<const QName*> missing;
  for (const QName& name : names) {
    // Created on the first name, so that an empty list of names adds no propstat, and so that the
    // 200 part stands before the 404 part.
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
  // An empty body is a valid request and leaves asked as constructed; a body that does not parse,
  // or has another root element, is answered 400.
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
  // Any Depth but 0, a missing header included, adds the children and stops there: asked at the
  // calendar home, it lists the calendar but not the entries in it.
  if (depth != "0") {
    for (const Resource& child : children(target)) respond(ms, child, asked);
  }
  return answer(207, ms.str());
}

rpc::HttpReply Request::get(const Resource& target, bool head) const {
  // Collections have no content of their own, so a GET on one gets a short line of text instead of
  // an error.
  if (target.kind != Kind::kItem) {
    rpc::HttpReply reply =
        answer(200, head ? "" : std::string(kCalendarName) + "\n", "text/plain; charset=utf-8");
    return reply;
  }
  rpc::HttpReply reply = answer(200, head ? "" : target.item->body, kItemType);
  reply.headers.emplace_back("ETag", target.item->etag);
  const std::string ifNoneMatch = http_.header("If-None-Match");
  if (!ifNoneMatch.empty() && rpc::ifNoneMatchNames(ifNoneMatch, target.item->etag)) {
    // The ETag header was added before this, so the 304 still carries it; a 304 must not have a
    // body.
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
  // The chain is tested only at its end: if prop, calendar-data or expand is absent, expand is an
  // empty node and the stored bodies are sent.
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
      // Skips the prop element, already read into asked, along with white space and comments
      // between the elements.
      if (c.type() != pugi::node_element || !qnameOf(c).is(kDavNs, "href")) continue;
      const std::string href(trim(c.text().get()));
      int status = 404;
      std::optional<Resource> r = resolve(pathOf(href), &status);
      if (r && r->kind == Kind::kItem) {
        respond(ms, *r, asked);
      } else {
        // An address that cannot be resolved, or names something other than an entry, gets its own
        // 404 response, and the others are still answered. The href is repeated as the client sent
        // it, so that it can match the answer to its request.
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
    // Stays true without an inner comp-filter, which then selects every entry. Another component,
    // such as VTODO, is no error: the answer is a 207 without responses.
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
        // Without a time-range both ends are empty and each entry matches; with only one end
        // given, overlaps() is called with the other one empty.
        if ((start.empty() && end.empty()) || overlaps(item, start, end))
          respond(ms, itemResource(item), asked);
      }
    }
    return answer(207, ms.str());
  }
  if (kind.is(kDavNs, "sync-collection")) {
    const std::string token = std::string(trim(childNamed(root, kDavNs, "sync-token").text().get()));
    // Three cases: no token gets all entries and the current token, the current token gets just
    // the token back as nothing has changed, and any other token is refused with valid-sync-token,
    // upon which a client starts again without one.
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

rpc::HttpReply Request::serve() {
  // The order of the steps decides the answer: PUT to an entry's address goes off before
  // resolve(), then other writes below the calendar home are refused, and only then is the target
  // looked up.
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
  // Past this point the target exists, so the refusals below concern the method, not the address.
  std::optional<Resource> target = resolve(path, &status);
  if (!target) return answer(status, "", "text/plain");
  if (method == "PROPFIND") return propfind(*target);
  if (method == "GET" || method == "HEAD") return get(*target, method == "HEAD");
  if (method == "REPORT") return report(*target);
  if (method == "DELETE" && target->kind == Kind::kItem) return remove(*target);
  // Writes outside the calendar home arrive here, after the lookup: PROPPATCH on the member's own
  // principal gets 403, on an unknown path 404 above.
  if (write) return errorAnswer(403, kDavNs, "need-privileges");
  // What remains is a method that is neither served nor counted as a write; HTTP requires a 405 to
  // name the allowed ones in Allow.
  rpc::HttpReply reply = answer(405, "", "text/plain");
  reply.headers.emplace_back("Allow", kAllow);
  return reply;
}

}  // namespace domivo::service::dav::detail
