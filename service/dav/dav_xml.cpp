/*
 * Reads the XML bodies of sync requests and builds the XML answers, using pugixml. On the way in,
 * parseBody() turns a body into a document of bounded depth, and childNamed() and propRequestOf()
 * pick out elements by namespace and local name, so a client may choose its own prefixes. On the
 * way out, a MultiStatus owns one document that grows as responses are added, and str() writes it
 * out. The nodes its methods hand back point into that document and must not outlive it.
 */
#include "service/dav/dav_xml.h"

#include <sstream>
#include <utility>

namespace domivo::service::dav {
namespace {

struct Prefix {
  const char* ns;
  const char* prefix;
};
// The prefixes every answer declares on its root.
constexpr Prefix kPrefixes[] = {
    {kDavNs, "d"}, {kCalDavNs, "cal"}, {kCardDavNs, "card"}, {kCalServerNs, "cs"}};

// Null means the answer's root does not declare this namespace, so the element using it has to
// declare it itself.
const char* prefixOf(std::string_view ns) {
  for (const Prefix& p : kPrefixes) {
    if (ns == p.ns) return p.prefix;
  }
  return nullptr;
}

// The namespace bound to prefix ("" the default one) at node, or "".
std::string namespaceOf(pugi::xml_node node, std::string_view prefix) {
  const std::string attribute = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
  // The nearest declaration wins, even one that binds the default namespace to nothing. An
  // undeclared prefix gives the same "" as no namespace.
  for (; node; node = node.parent()) {
    if (node.type() != pugi::node_element) continue;
    if (pugi::xml_attribute a = node.attribute(attribute.c_str())) return a.value();
  }
  return "";
}

// Counts nested element levels below node, giving up once they pass limit. With limit 2 and a
// document nested a, b, c, the calls get limits 2, 1 and 0; the last sees c and returns 1, so the
// result is 3, which is over the limit however much deeper c goes.
int depthOf(const pugi::xml_node& node, int limit) {
  int deepest = 0;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (limit <= 0) return 1;
    deepest = std::max(deepest, 1 + depthOf(c, limit - 1));
    if (deepest > limit) return deepest;
  }
  return deepest;
}

}  // namespace

// Without a colon the name takes the default namespace in force at the node. With "C:filter", the
// prefix "C" is looked up and "filter" becomes the local name.
QName qnameOf(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return QName{namespaceOf(node, ""), std::string(name)};
  return QName{namespaceOf(node, name.substr(0, colon)), std::string(name.substr(colon + 1))};
}

pugi::xml_node childNamed(const pugi::xml_node& node, std::string_view ns, std::string_view local) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && qnameOf(c).is(ns, local)) return c;
  }
  return {};
}

std::optional<pugi::xml_document> parseBody(const std::string& body) {
  // Built in place because a pugixml document cannot be copied.
  std::optional<pugi::xml_document> doc(std::in_place);
  // No entity expansion exists in pugixml (no DTD processing), so a body cannot grow in parsing.
  const pugi::xml_parse_result parsed = doc->load_buffer(body.data(), body.size(), pugi::parse_default);
  // An empty body ends here as well, because it has no root element.
  if (!parsed || !doc->document_element()) return std::nullopt;
  // Depth is checked without recursion past the limit.
  if (depthOf(*doc, kMaxDepth) > kMaxDepth) return std::nullopt;
  return doc;
}

// When both are present, propname wins over prop. With neither, out keeps the kind PropRequest
// starts with and an empty name list.
PropRequest propRequestOf(const pugi::xml_node& parent) {
  PropRequest out;
  if (childNamed(parent, kDavNs, "propname")) {
    out.kind = PropRequest::Kind::kPropName;
  } else if (pugi::xml_node prop = childNamed(parent, kDavNs, "prop")) {
    out.kind = PropRequest::Kind::kProp;
    // Names keep the client's order and repeats; text and comments between the elements are
    // skipped.
    for (pugi::xml_node c = prop.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) out.names.push_back(qnameOf(c));
    }
  }
  return out;
}

MultiStatus::MultiStatus() {
  pugi::xml_node decl = doc_.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  root_ = doc_.append_child("d:multistatus");
  for (const Prefix& p : kPrefixes) {
    root_.append_attribute((std::string("xmlns:") + p.prefix).c_str()) = p.ns;
  }
}

// The href goes in first, so whatever the caller appends to the returned node follows it.
pugi::xml_node MultiStatus::addResponse(const std::string& hrefText) {
  pugi::xml_node response = root_.append_child("d:response");
  href(response, hrefText);
  return response;
}

void MultiStatus::addStatusResponse(const std::string& hrefText, const char* status) {
  pugi::xml_node response = addResponse(hrefText);
  response.append_child("d:status").text() = status;
}

// Returns the still empty prop for the caller to fill. The status is already in place behind it,
// so filling prop later does not disturb their order.
pugi::xml_node MultiStatus::addPropStat(pugi::xml_node response, const char* status) {
  pugi::xml_node propstat = response.append_child("d:propstat");
  pugi::xml_node prop = propstat.append_child("d:prop");
  propstat.append_child("d:status").text() = status;
  return prop;
}

pugi::xml_node MultiStatus::element(pugi::xml_node parent, const QName& name) {
  if (const char* prefix = prefixOf(name.ns)) {
    return parent.append_child((std::string(prefix) + ":" + name.local).c_str());
  }
  // A prefix cannot be bound to no namespace: a name without one takes the default namespace, undone.
  if (name.ns.empty()) {
    pugi::xml_node node = parent.append_child(name.local.c_str());
    node.append_attribute("xmlns") = "";
    return node;
  }
  // The declaration sits on the element itself, so siblings from different foreign namespaces can
  // all use "x" without a clash.
  pugi::xml_node node = parent.append_child(("x:" + name.local).c_str());
  node.append_attribute("xmlns:x") = name.ns.c_str();
  return node;
}

void MultiStatus::text(pugi::xml_node parent, std::string_view ns, std::string_view local,
                       const std::string& value) {
  element(parent, ns, local).text() = value.c_str();
}

void MultiStatus::href(pugi::xml_node parent, const std::string& hrefText) {
  parent.append_child("d:href").text() = hrefText.c_str();
}

void MultiStatus::syncToken(const std::string& token) {
  // Appended where the root stands now, so call this after the last response if the token is to
  // follow them.
  root_.append_child("d:sync-token").text() = token.c_str();
}

std::string MultiStatus::str() const {
  std::ostringstream out;
  // Raw format adds no indentation or line breaks, and pugixml escapes markup characters in the
  // values here, so callers pass plain text.
  doc_.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(out).str();
}

std::string errorBody(std::string_view ns, std::string_view local) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  pugi::xml_node root = doc.append_child("d:error");
  root.append_attribute("xmlns:d") = kDavNs;
  // A DAV condition reuses the root's "d" prefix; one from another namespace, such as CalDAV's
  // no-uid-conflict, becomes "x:no-uid-conflict" with its own declaration.
  if (ns == kDavNs) {
    root.append_child(("d:" + std::string(local)).c_str());
  } else {
    pugi::xml_node e = root.append_child(("x:" + std::string(local)).c_str());
    e.append_attribute("xmlns:x") = std::string(ns).c_str();
  }
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(out).str();
}

}  // namespace domivo::service::dav
