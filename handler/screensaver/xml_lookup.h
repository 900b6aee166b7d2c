// Lookups in the screen-saver's XML files (definition, play list, topics, airport status): elements
// are found by name anywhere below their parent, in document order, and an element's value is its
// first child, which must be text.
//
// Lookups walk the tree in a loop, never by recursion. Documents are refused beyond kMaxXmlDepth
// levels of elements: the files read here are a few levels deep, and a lookup below every element of a
// chain of same-named elements costs (and can answer) the chain's length once per element of it.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace domivo::handler::screensaver {

// The deepest nesting of elements parseXml accepts (the document element is level 1).
inline constexpr int kMaxXmlDepth = 32;

// Every element named `name` below `parent` (not parent itself), in document order.
std::vector<pugi::xml_node> descendants(pugi::xml_node parent, std::string_view name);
// The first such element, or an empty node.
pugi::xml_node firstDescendant(pugi::xml_node parent, std::string_view name);
// The value of an element: its first child's text. IndexError when there is no such element
// (an empty node), AttributeError when its first child is not text.
std::string textOf(pugi::xml_node element);
// textOf(firstDescendant(parent, name)).
std::string childText(pugi::xml_node parent, std::string_view name);

// Parses text; ValueError with the parser's description when it is not well-formed XML, and when its
// elements nest deeper than kMaxXmlDepth.
void parseXml(pugi::xml_document& doc, const std::string& text, std::string_view what);

}  // namespace domivo::handler::screensaver
