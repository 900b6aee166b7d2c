/*
 * Checks that elements are found by name at any depth below a given node, and that parsing refuses
 * documents nested beyond a fixed limit. The last case sends a deeply nested document through the
 * airport panel to show that the limit holds there too.
 */
#include "handler/screensaver/xml_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "handler/screensaver/feeds/airport_status.h"

namespace domivo::handler::screensaver {
namespace {

// With "x", 3 and "t" this gives "<x><x><x>t</x></x></x>": the inner text sits in the deepest
// element.
std::string nested(const std::string& name, int levels, const std::string& inner = "") {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<" + name + ">";
  text += inner;
  for (int i = 0; i < levels; ++i) text += "</" + name + ">";
  return text;
}

std::string names(const std::vector<pugi::xml_node>& nodes) {
  std::string out;
  // Takes the text that comes first inside an element, so each one searched for in the sample
  // starts with its own number.
  for (pugi::xml_node n : nodes) out += std::string(n.first_child().value()) + " ";
  return out;
}

TEST(XmlLookup, FindsElementsBelowTheParentInDocumentOrder) {
  pugi::xml_document doc;
  parseXml(doc, "<r><a>1<a>2<b><a>3</a></b></a></a><c/><a>4</a><d><e><f/></e></d><a>5</a></r><a>outside</a>",
           "test");
  pugi::xml_node r = doc.first_child();
  // An element inside another of the same name is found as well, before those that follow its
  // parent. The last "a" stands beside "r" and is left out.
  EXPECT_EQ(names(descendants(r, "a")), "1 2 3 4 5 ");
  EXPECT_EQ(names(descendants(firstDescendant(r, "b"), "a")), "3 ");
  EXPECT_TRUE(descendants(firstDescendant(r, "c"), "a").empty());     // a leaf: nothing below it
  EXPECT_THROW(childText(firstDescendant(r, "d"), "a"), IndexError);  // nothing named a below d
}

TEST(XmlLookup, WalksAnyNestingWithoutRecursion) {
  // Loaded directly, past parseXml's depth limit: the walk itself must not use a stack frame per level.
  constexpr int kLevels = 500000;
  const std::string text = nested("x", kLevels);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_buffer(text.data(), text.size()));
  // The search starts at the document node, so the root element itself is counted.
  EXPECT_EQ(descendants(doc, "x").size(), static_cast<size_t>(kLevels));
  // No match gives an empty node, which tests as false, and is known only after all levels have
  // been walked.
  EXPECT_FALSE(firstDescendant(doc, "y"));
}

TEST(XmlLookup, RefusesDocumentsNestedTooDeeply) {
  struct Case {
    int levels;
    // The limit itself is still accepted and one level more is not; the text in the deepest
    // element does not count as a level.
    bool accepted;
  } cases[] = {{1, true}, {kMaxXmlDepth, true}, {kMaxXmlDepth + 1, false}, {100000, false}};
  for (const Case& c : cases) {
    pugi::xml_document doc;
    const std::string text = nested("x", c.levels, "t");
    if (c.accepted) {
      EXPECT_NO_THROW(parseXml(doc, text, "test")) << c.levels;
    } else {
      EXPECT_THROW(parseXml(doc, text, "test"), ValueError) << c.levels;
    }
  }
}

TEST(XmlLookup, AFetchedAirportFileOfDeepNestingIsRefused) {
  // 570,000 levels fit in the 4 MiB a fetch may take.
  const std::string text = "<AIRPORT_STATUS_INFORMATION><Update_Time>now</Update_Time>" +
                           nested("Delay_type", 570000) + "</AIRPORT_STATUS_INFORMATION>";
  bool delays = false;
  // The update time is present, so the refusal comes from the nesting and not from a missing
  // element.
  EXPECT_THROW(feeds::airportMarkup(text, false, delays), ValueError);
}

}  // namespace
}  // namespace domivo::handler::screensaver
