/*
 * Checks how the page state picks the colour of a calendar entry from the selected users, the
 * family members and their colours. set() stores the three lists, and getUserColor() then answers
 * for the members of one entry, so set() has to come first. The tests cover the choice itself,
 * colours unfit for markup, an empty selection, and arguments that set() must reject as a whole.
 */
#include "handler/html/page_state.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace domivo::handler::html {
namespace {

Value names(std::initializer_list<const char*> items) {
  Value list = Value::newList();
  for (const char* item : items) list.asList()->append(Value(item));
  return list;
}

// Matched by position with kColours: Bob is "#00ff00", Dee is orange.
const Value kFamily = names({"Ann", "Bob", "Cy", "Dee"});
const Value kColours = names({"red", "#00ff00", "blue", "orange"});

TEST(MemberColour, TheRuleForEachSelection) {
  struct Case {
    const char* what;
    Value selection;
    Value entryMembers;
    std::string want;
  };
  // With everyone selected, the entry decides: a single known member gives its colour, otherwise
  // black. With fewer selected, the first selected name decides, whoever owns the entry: bob and
  // dee give "#00ff00" even for cy's. Case is ignored, so "DEE" finds Dee.
  const Case cases[] = {
      {"everyone, shared entry", names({"ann", "bob", "cy", "dee"}), names({"ann", "bob"}), "black"},
      {"everyone, one member", names({"ann", "bob", "cy", "dee"}), names({"CY"}), "blue"},
      {"everyone, unknown member", names({"ann", "bob", "cy", "dee"}), names({"zed"}), "black"},
      {"two of four, someone else's entry", names({"bob", "dee"}), names({"cy"}), "#00ff00"},
      {"two of four, shared entry", names({"bob", "dee"}), names({"ann", "cy"}), "#00ff00"},
      {"one of four", names({"DEE"}), names({"ann"}), "orange"},
      {"selection outside the family", names({"zed"}), names({"ann"}), "black"},
  };
  for (const Case& c : cases) {
    PageState state;
    state.set(c.selection, kFamily, kColours);
    EXPECT_EQ(state.getUserColor(c.entryMembers), c.want) << c.what;
  }
}

TEST(MemberColour, UnsafeColoursBecomeBlack) {
  PageState state;
  state.set(names({"ann"}), names({"ann", "bob"}), names({"red\" onclick=\"x", "#123"}));
  EXPECT_EQ(state.getUserColor(names({"ann"})), "black");
}

TEST(MemberColour, EmptySelectionIsAFailure) {
  PageState state;
  // set() accepts the empty list; the failure comes only when a colour is asked for.
  state.set(names({}), kFamily, kColours);
  EXPECT_THROW(state.getUserColor(names({"ann"})), IndexError);
}

TEST(PageStateSet, UnreadableArgumentsLeaveTheStateUnchanged) {
  PageState state;
  state.set(names({"ann"}), kFamily, kColours);
  const Value bad[][3] = {
      {Value("ann"), kFamily, kColours},                // selection is no list
      {Value::newList({Value(1)}), kFamily, kColours},  // a name is no text
      {names({"ann"}), kFamily, names({"red"})},        // fewer colours than members
      {names({"ann"}), Value(), kColours},              // no member list
  };
  for (const auto& args : bad) {
    // Each bad call follows a good one, so a partly stored argument would show in the two checks
    // below.
    EXPECT_ANY_THROW(state.set(args[0], args[1], args[2]));
    EXPECT_EQ(state.selUser, std::vector<std::string>{"ann"});
    EXPECT_EQ(state.applnUser.size(), 4u);
  }
}

}  // namespace
}  // namespace domivo::handler::html
