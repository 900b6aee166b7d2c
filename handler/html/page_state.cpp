/*
 * Holds the rule that gives an entry its colour, and the step that loads the three lists the rule
 * works on. set has to run before getUserColor can find a colour, because members and colours are
 * matched by position in the lists it stored.
 */
#include "handler/html/page_state.h"

#include <utility>

#include "base/errors.h"
#include "base/text.h"
#include "handler/html/html_text.h"

namespace domivo::handler::html {
namespace {

constexpr const char* kBlack = "black";

}  // namespace

std::vector<std::string> textList(const Value& list) {
  std::vector<std::string> texts;
  for (const Value& item : *list.asList()) texts.push_back(item.asString());
  return texts;
}

void PageState::set(const Value& userName, const Value& appUser, const Value& userColor) {
  std::vector<std::string> selection = textList(userName);
  std::vector<std::string> members = textList(appUser);
  std::vector<std::string> colours;
  for (const Value& colour : *userColor.asList()) colours.push_back(safeColour(colour));
  // Keeps a member's index within the colours in getUserColor; surplus colours are stored but
  // never looked up.
  if (colours.size() < members.size()) throw TypeError("fewer colours than members");
  // The checks and conversions are done by now, so the three lists change together and a failed
  // call keeps the former state.
  selUser = std::move(selection);
  applnUser = std::move(members);
  applnUserColor = std::move(colours);
}

std::string PageState::getUserColor(const Value& users) const {
  const ValueList& list = *users.asList();
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const Value& name : list) names.push_back(name.str());
  return getUserColor(names);
}

std::string PageState::getUserColor(const std::vector<std::string>& entryMembers) const {
  // Only the sizes are compared: 4 selected of 4 members counts as everyone, 1 of 4 does not.
  const bool everyone = selUser.size() == applnUser.size();
  if (everyone && entryMembers.size() > 1) return kBlack;
  const std::string* wanted = nullptr;
  if (everyone) {
    if (entryMembers.empty()) throw IndexError("list index out of range");
    wanted = &entryMembers.front();
  } else {
    if (selUser.empty()) throw IndexError("list index out of range");
    wanted = &selUser.front();
  }
  for (std::size_t i = 0; i < applnUser.size(); ++i) {
    if (compareCaseless(applnUser[i], *wanted) == 0) return applnUserColor[i];
  }
  return kBlack;
}

}  // namespace domivo::handler::html
