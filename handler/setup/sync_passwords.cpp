// The members' sync passwords (records/setup/sync_passwords.h): made, shown once and replaced, or
// dropped. Only members named on the primary page have one; the log lines name the member, never the
// password.
#include "records/setup/sync_passwords.h"

#include <string>

#include "base/errors.h"
#include "base/text.h"
#include "handler/setup/setup_handler.h"
#include "handler/setup/setup_internal.h"
#include "records/record_ops.h"

namespace domivo::handler::setup {
namespace {

constexpr const char* kMemberList = "UserArr";

// The member's name as the primary page spells it; KeyError when no member of the page has it
// (letter case ignored) or the household is not set up.
std::string familyMemberNamed(SetupHandler& handler, const Value& name) REQUIRES(odb::storeMutex()) {
  if (!name.isString()) throw TypeError("a member name must be text");
  const Value page = handler.getSetupObj()->pageList().asMap()->get(Value(kFamilyInfoPage), Value());
  if (page.isMap()) {
    const Value members = page.asMap()->get(Value(kMemberList), Value());
    if (members.isList()) {
      const ValueList& list = *members.asList();
      for (const Value& m : list.items()) {
        if (m.isString() && compareCaseless(m.asString(), name.asString()) == 0) return m.asString();
      }
    }
  }
  throw KeyError(name.asString());
}

}  // namespace

Value SetupHandler::newSyncPassword(const Value& memberName) {
  return operation("newSyncPassword", "making a new sync password", [&]() REQUIRES(odb::storeMutex()) {
    const std::string member = familyMemberNamed(*this, memberName);
    std::string password = records::makeSyncPassword();
    records::storeSyncPasswordHash(member, records::hashSyncPassword(password));
    commit();
    return Value(std::move(password));
  });
}

Value SetupHandler::dropSyncPassword(const Value& memberName) {
  return operation("dropSyncPassword", "dropping a sync password", [&]() REQUIRES(odb::storeMutex()) {
    const std::string member = familyMemberNamed(*this, memberName);
    if (records::dropSyncPasswordHash(member)) commit();
    return Value(int64_t{1});
  });
}

}  // namespace domivo::handler::setup
