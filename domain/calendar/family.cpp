/*
 * Reads the household's members, their colours and the zip code from the primary set-up page in
 * the object store. familyPage() finds the page's detail map, and both readFamily() and
 * familyMemberValues() take the member list from it, so they fail alike. A colour comes from a
 * separate root record looked up by the member's name.
 */
#include "domain/calendar/family.h"

#include "base/errors.h"
#include "base/text.h"
#include "odb/root_keys.h"
#include "records/household/user_data.h"
#include "records/root_keys.h"
#include "records/setup/setup_page_list_obj.h"

namespace domivo::domain::calendar {
namespace {

constexpr const char* kFamilyPage = "familyinfo";
constexpr const char* kMembersKey = "UserArr";
constexpr const char* kZipKey = "ZipCode";

// The primary page's detail map, read without touching the stored maps' change tracking.
const ValueMap& familyPage(const StoreToken&) REQUIRES(odb::storeMutex()) {
  // The returned reference points into the stored map, so a caller must be done with it before
  // giving up the store mutex.
  const auto root = odb::storeRoot();
  if (!root->has_key(records::kSetup)) throw KeyError("'Setup'");
  const Value& pages = root->getItem(records::kSetup).as<records::SetupPageListObj>()->pageList();
  const ValueMap& byName = *pages.asMap();
  return *byName.get(Value(kFamilyPage)).asMap();
}

}  // namespace

std::vector<std::string> Family::names() const {
  std::vector<std::string> out;
  out.reserve(members.size());
  for (const Member& m : members) out.push_back(m.name);
  return out;
}

std::vector<Value> familyMemberValues(const StoreToken& store) {
  const ValueList& names = *familyPage(store).get(Value(kMembersKey)).asList();
  return names.items();
}

Family readFamily(const StoreToken& store) {
  const ValueMap& page = familyPage(store);
  Family family;
  const auto root = odb::storeRoot();
  const ValueList& names = *page.get(Value(kMembersKey)).asList();
  for (const Value& name : names) {
    // A name that is no text is still listed, by its text form, but gets no colour: the number 5
    // becomes "5".
    Member m{name.str(), ""};
    // A member's record is kept under their name as typed (odb/root_keys.h).
    if (name.isString() && root->has_key(m.name)) {
      const Value& held = root->getItem(m.name);
      // A root key equal to a name may hold something else; the colour then stays empty instead of
      // the whole read failing.
      if (const auto user =
              held.isRecord() ? std::dynamic_pointer_cast<records::UserData>(held.asRecord()) : nullptr) {
        const Value& colour = user->preferedColor();
        if (colour.isString()) m.colour = colour.asString();
      }
    }
    family.members.push_back(std::move(m));
  }
  if (const Value* zip = page.find(Value(kZipKey)); zip != nullptr && !zip->isNone())
    family.zipCode = zip->str();
  return family;
}

std::optional<std::string> familyMemberNamed(const StoreToken& store, std::string_view name) {
  std::vector<Value> members;
  try {
    members = familyMemberValues(store);
  } catch (const KeyError&) {
    return std::nullopt;
  } catch (const TypeError&) {
    return std::nullopt;
  }
  for (const Value& m : members) {
    // The first match in page order wins, and the stored spelling is returned: "ANNA" finds
    // "Anna".
    if (m.isString() && compareCaseless(m.asString(), name) == 0) return m.asString();
  }
  return std::nullopt;
}

}  // namespace domivo::domain::calendar
