// Inside the sync routes only: the address space's names, the answers' shapes, and one request's
// work under the store lock (Request), whose reading half is dav_reads.cpp and whose writing half is
// dav_writes.cpp. dav_routes.h describes what is served.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/thread_annotations.h"
#include "odb/store.h"
#include "rpc/http_server.h"
#include "service/dav/dav_routes.h"
#include "service/dav/dav_xml.h"
#include "service/dav/family_calendar.h"
#include "service/picture_get.h"

namespace domivo::service::dav::detail {

inline constexpr std::string_view kDavRoot = "/dav/";
inline constexpr std::string_view kPrincipals = "/dav/principals/";
inline constexpr std::string_view kCalendarHome = "/dav/calendars/";
inline constexpr std::string_view kFamilyCalendar = "/dav/calendars/family/";
inline constexpr std::string_view kAddressBooks = "/dav/addressbooks/";

inline constexpr char kAllow[] = "OPTIONS, GET, HEAD, PROPFIND, REPORT, PUT, DELETE";
inline constexpr char kXmlType[] = "application/xml; charset=utf-8";
inline constexpr char kItemType[] = "text/calendar; charset=utf-8; component=vevent";
inline constexpr char kCalendarName[] = "Family";
inline constexpr char kSyncTokenPrefix[] = "urn:domivo:sync:";
inline constexpr char kOk[] = "HTTP/1.1 200 OK";
inline constexpr char kNotFound[] = "HTTP/1.1 404 Not Found";

inline std::string pathOf(std::string_view target) {
  if (const size_t query = target.find('?'); query != std::string_view::npos)
    target = target.substr(0, query);
  return std::string(target);
}

inline rpc::HttpReply answer(int status, std::string body = "", const char* type = kXmlType) {
  rpc::HttpReply reply{status, std::move(body), type, false, {}};
  reply.keepAlive = true;
  return reply;
}

inline rpc::HttpReply errorAnswer(int status, std::string_view ns, std::string_view local) {
  return answer(status, errorBody(ns, local));
}

enum class Kind { kRoot, kPrincipal, kCalendarHome, kCalendar, kItem, kAddressBookHome };

struct Resource {
  Kind kind;
  std::string href;
  const CalendarItem* item = nullptr;
};

inline std::string principalHref(const std::string& member) {
  return std::string(kPrincipals) + encodeSegment(member) + "/";
}
inline std::string addressBookHref(const std::string& member) {
  return std::string(kAddressBooks) + encodeSegment(member) + "/";
}

// The one segment under prefix ("<seg>" or "<seg>/"), decoded; nothing when the path has another shape.
inline std::optional<std::string> segmentUnder(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return std::nullopt;
  std::string_view rest = path.substr(prefix.size());
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.empty() || rest.find('/') != std::string_view::npos) return std::nullopt;
  return decodePercent(rest);
}

inline bool isCollectionPath(std::string_view path, std::string_view collection) {
  return path == collection || path == collection.substr(0, collection.size() - 1);
}

// One signed-in request. Built and run with odb::storeMutex() held, for the whole answer.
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

}  // namespace domivo::service::dav::detail
