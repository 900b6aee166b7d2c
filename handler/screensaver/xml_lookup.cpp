#include "handler/screensaver/xml_lookup.h"

#include <algorithm>

#include "base/errors.h"

namespace domivo::handler::screensaver {
namespace {

// Visits the elements named `name` below parent in document order until visit answers false. A loop
// over the tree's own links rather than a recursion, so no nesting can exhaust the stack.
template <class Visit>
void walk(pugi::xml_node parent, std::string_view name, Visit&& visit) {
  pugi::xml_node node = parent.first_child();
  while (node) {
    if (node.type() == pugi::node_element && name == node.name() && !visit(node)) return;
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    // Up to the nearest ancestor below parent that has a next sibling.
    while (node != parent && !node.next_sibling()) node = node.parent();
    if (node == parent) return;
    node = node.next_sibling();
  }
}

// The deepest element nesting of the document (the document element is level 1).
int nestingDepth(const pugi::xml_document& doc) {
  int depth = 0;
  int deepest = 0;
  pugi::xml_node node = doc.first_child();
  while (node) {
    if (node.type() == pugi::node_element) deepest = std::max(deepest, depth + 1);
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      ++depth;
      continue;
    }
    while (node != doc && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node == doc) break;
    node = node.next_sibling();
  }
  return deepest;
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
  pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
  if (!result) {
    throw ValueError(std::string(what) + ": " + result.description() + " at offset " +
                     std::to_string(result.offset));
  }
  if (nestingDepth(doc) > kMaxXmlDepth) {
    doc.reset();
    throw ValueError(std::string(what) + ": elements nested more than " + std::to_string(kMaxXmlDepth) +
                     " deep");
  }
}

}  // namespace domivo::handler::screensaver
