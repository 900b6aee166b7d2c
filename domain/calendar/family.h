// The family as the calendar knows it: the members named on the household's primary set-up page
// ("familyinfo" in the set-up page store), each member's colour, and the household's zip code. The one
// reader of the family's member list for the calendar's pages, mail, feed and displays.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "domain/store_token.h"

namespace domivo::domain::calendar {

struct Member {
  std::string name;    // as typed on the primary page
  std::string colour;  // the member record's preferred colour; "" when none is stored
};

struct Family {
  std::vector<Member> members;  // in the page's order
  std::string zipCode;          // "ZipCode" of the page; "" when it has none

  std::vector<std::string> names() const;
};

// The family. KeyError when the store has no set-up page store ("'Setup'") or it holds no "familyinfo"
// page, or the page no member list ("UserArr"); TypeError when they are not of their kinds.
Family readFamily(const StoreToken& store) REQUIRES(odb::storeMutex());

// The member list as the page holds it ("UserArr"), each name as stored (a name need not be text).
// Fails as readFamily().
std::vector<Value> familyMemberValues(const StoreToken& store) REQUIRES(odb::storeMutex());

// The member's name as the primary page spells it, for a name compared without regard to letter case;
// nothing when no member has it or the store holds no readable member list.
std::optional<std::string> familyMemberNamed(const StoreToken& store, std::string_view name)
    REQUIRES(odb::storeMutex());

}  // namespace domivo::domain::calendar
