/*
 * Keeps a member's groups in four separate maps that share the group name as key. The maps are
 * changed in place, so each change is followed by markChanged. The operations run inside guarded,
 * which gets a label naming the class and method for the log. Nothing here keeps the maps in step:
 * addGroup fills groupList alone, and the dates and recent members come from calls of their own.
 */
#include "records/addressbook/group_obj.h"

#include "base/clock.h"
#include "base/errors.h"
#include "records/record_ops.h"

namespace domivo::records {
namespace {

std::string errorLine(const char* method) {
  return std::string("error :  class  GroupObj;  method   ") + method + ";";
}

}  // namespace

GroupObj::GroupObj() : Record(kClassName) {
  define("groupList", Value::newMap());
  define("createdDate", Value::newMap());
  define("modifiedDate", Value::newMap());
  define("recentMembers", Value::newMap());
}

void GroupObj::addGroup(const Value& key, Value groupArray) {
  guarded(recordLog, errorLine("addGroup"), [&] {
    const MapPtr& groups = groupList().asMap();
    // A group that already exists keeps its members, and the record is not marked as changed.
    if (!groups->has(key)) {
      groups->set(key, std::move(groupArray));
      markChanged();
    }
    return Value();
  });
}

void GroupObj::deleteGroup(const Value& key) {
  guarded(recordLog, errorLine("deleteGroup"), [&] {
    // The throw skips markChanged and ends in guarded, so an unknown group is logged and the
    // record stays unmarked.
    if (!groupList().asMap()->erase(key)) throw KeyError(key.str());
    markChanged();
    return Value();
  });
}

Value GroupObj::listMembers(const Value& key) {
  return guarded(recordLog, errorLine("listMembers"), [&] { return groupList().asMap()->get(key); });
}

Value GroupObj::listGroups() {
  return guarded(recordLog, errorLine("listGroups"), [&] {
    auto names = std::make_shared<ValueList>(groupList().asMap()->keys());
    return Value(names);
  });
}

// Shared body of the three add methods below: field picks the map, method only names the caller in
// the log. The key is not looked up in groupList, so an entry can be stored for a group that does
// not exist.
void GroupObj::setEntry(const char* field, const char* method, const Value& key, Value value) {
  guarded(recordLog, errorLine(method), [&] {
    get(field).asMap()->set(key, std::move(value));
    markChanged();
    return Value();
  });
}

void GroupObj::addCreatedDate(const Value& key, Value created) {
  setEntry("createdDate", "addCreatedDate", key, std::move(created));
}

void GroupObj::addModifiedDate(const Value& key, Value modified) {
  setEntry("modifiedDate", "addModifiedDate", key, std::move(modified));
}

void GroupObj::addRecentMembers(const Value& key, Value members) {
  setEntry("recentMembers", "addRecentMembers", key, std::move(members));
}

std::string GroupObj::dateText(double seconds) { return clock::formatLocal(seconds, "%d %b %Y %H:%M:%S "); }

}  // namespace domivo::records
