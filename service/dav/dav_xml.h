// The XML of sync requests and answers (RFC 4918 PROPFIND and multistatus, the calendar and address
// book reports), on pugixml. pugixml does not resolve namespaces, so names are resolved here: every
// element is read as (namespace URI, local name), whatever prefixes the client chose, and every answer
// declares the prefixes it uses on its root.
//
// Thread rule: no shared state; any thread.
#pragma once

#include <compare>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace domivo::service::dav {

inline constexpr char kDavNs[] = "DAV:";
inline constexpr char kCalDavNs[] = "urn:ietf:params:xml:ns:caldav";
inline constexpr char kCardDavNs[] = "urn:ietf:params:xml:ns:carddav";
inline constexpr char kCalServerNs[] = "http://calendarserver.org/ns/";

struct QName {
  std::string ns;
  std::string local;
  auto operator<=>(const QName&) const = default;
  bool is(std::string_view n, std::string_view l) const { return ns == n && local == l; }
};

// The element's namespace and local name (its prefix resolved through the xmlns declarations of it and
// its ancestors; no prefix and no default namespace: "").
QName qnameOf(const pugi::xml_node& node);

// The first child element with this name, or an empty node.
pugi::xml_node childNamed(const pugi::xml_node& node, std::string_view ns, std::string_view local);

// A request body as a document; nothing when it is not well-formed XML, or nests deeper than a request
// ever needs (kMaxDepth), so that no later walk can run out of stack.
inline constexpr int kMaxDepth = 32;
std::optional<pugi::xml_document> parseBody(const std::string& body);

// What a PROPFIND (or a report's DAV:prop) asks for.
struct PropRequest {
  enum class Kind { kAllProp, kPropName, kProp };
  Kind kind = Kind::kAllProp;
  std::vector<QName> names;  // kProp: the properties named, in the client's order
};

// The request of a DAV:propfind element, or of the DAV:prop / DAV:allprop child of a report.
PropRequest propRequestOf(const pugi::xml_node& parent);

// A multistatus answer, built one response at a time.
class MultiStatus {
 public:
  MultiStatus();
  // A response for href; fill the returned node's propstat children through addPropStat.
  pugi::xml_node addResponse(const std::string& href);
  // <status>HTTP/1.1 ...</status> for a response that has no properties (a missing href).
  void addStatusResponse(const std::string& href, const char* status);
  // A propstat under response with the given status; properties go into the returned DAV:prop node.
  pugi::xml_node addPropStat(pugi::xml_node response, const char* status);
  // An element for name under parent, with a prefix the root declares (or a declaration of its own for
  // a namespace the root does not know).
  pugi::xml_node element(pugi::xml_node parent, const QName& name);
  pugi::xml_node element(pugi::xml_node parent, std::string_view ns, std::string_view local) {
    return element(parent, QName{std::string(ns), std::string(local)});
  }
  // An element holding text.
  void text(pugi::xml_node parent, std::string_view ns, std::string_view local, const std::string& value);
  // <DAV:href>href</DAV:href> under parent.
  void href(pugi::xml_node parent, const std::string& href);
  // Adds <DAV:sync-token> after the responses.
  void syncToken(const std::string& token);

  std::string str() const;

 private:
  pugi::xml_document doc_;
  pugi::xml_node root_;
};

// An error body: <DAV:error> holding one element (a precondition).
std::string errorBody(std::string_view ns, std::string_view local);

}  // namespace domivo::service::dav
