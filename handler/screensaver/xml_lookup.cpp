/*
 * Searches elements depth first, each parent before its children, and reads their text strictly,
 * throwing where there is none. Both searches share one walk, and their visitors decide whether it
 * goes on. The nodes handed out point into the parsed document, which must outlive them.
 */
#include "handler/screensaver/xml_lookup.h"

#include "base/errors.h"

namespace domivo::handler::screensaver {
namespace {

// False from visit ends the walk at every level. A match's own children are searched too, so
// nested elements of the same name are found.
template <class Visit>
bool walk(pugi::xml_node parent, std::string_view name, Visit&& visit) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (name == child.name() && !visit(child)) return false;
    if (!walk(child, name, visit)) return false;
  }
  return true;
}

}  // namespace

std::vector<pugi::xml_node> descendants(pugi::xml_node parent, std::string_view name) {
  std::vector<pugi::xml_node> found;
  walk(parent, name, [&](pugi::xml_node n) {
    found.push_back(n);
    return true;
  });
  return found;
}

pugi::xml_node firstDescendant(pugi::xml_node parent, std::string_view name) {
  pugi::xml_node found;
  walk(parent, name, [&](pugi::xml_node n) {
    found = n;
    return false;
  });
  return found;
}

std::string textOf(pugi::xml_node element) {
  if (!element) throw IndexError("list index out of range");
  pugi::xml_node first = element.first_child();
  // An element without children fails here as well, since an empty node has neither type.
  if (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata) {
    throw AttributeError(std::string("element '") + element.name() + "' has no text");
  }
  return first.value();
}

std::string childText(pugi::xml_node parent, std::string_view name) {
  return textOf(firstDescendant(parent, name));
}

void parseXml(pugi::xml_document& doc, const std::string& text, std::string_view what) {
  // load_buffer copies the text, so the nodes don't depend on it afterwards.
  pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
  if (!result) {
    throw ValueError(std::string(what) + ": " + result.description() + " at offset " +
                     std::to_string(result.offset));
  }
}

}  // namespace domivo::handler::screensaver
