// Lookups in the screen-saver's XML files (definition, play list, topics, airport status): elements
// are found by name anywhere below their parent, in document order, and an element's value is its
// first child, which must be text.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace domivo::handler::screensaver {

// Every element named `name` below `parent` (not parent itself), in document order.
std::vector<pugi::xml_node> descendants(pugi::xml_node parent, std::string_view name);
// The first such element, or an empty node.
pugi::xml_node firstDescendant(pugi::xml_node parent, std::string_view name);
// The value of an element: its first child's text. IndexError when there is no such element
// (an empty node), AttributeError when its first child is not text.
std::string textOf(pugi::xml_node element);
// textOf(firstDescendant(parent, name)).
std::string childText(pugi::xml_node parent, std::string_view name);

// Parses text; ValueError with the parser's description when it is not well-formed XML.
void parseXml(pugi::xml_document& doc, const std::string& text, std::string_view what);

}  // namespace domivo::handler::screensaver
