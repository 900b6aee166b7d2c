// Thin adapter over libxml2's HTML parser in SAX mode: reports start tags (tag and attribute names in
// lower case) with their attributes, end tags and text, in document order. No libxml2 type escapes.
//
// The parser is forgiving as browsers are: it never fails on a page, closes elements the page leaves
// open (reporting their end tags) and decodes character references and named entities in text and
// attribute values. The network is never used (no external entities, no DTD loading).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace domivo::rpc {

using HtmlAttributes = std::vector<std::pair<std::string, std::string>>;

class HtmlEvents {
 public:
  virtual ~HtmlEvents() = default;
  virtual void startTag(const std::string& tag, const HtmlAttributes& attributes) = 0;
  virtual void endTag(const std::string& tag) = 0;
  virtual void text(std::string_view text) = 0;
};

// Tokenizes html, calling events in document order. An exception thrown by an event stops the parse
// and passes to the caller.
void tokenizeHtml(std::string_view html, HtmlEvents& events);

}  // namespace domivo::rpc
