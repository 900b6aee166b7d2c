// GroupObj: the named contact groups of one family member. All four fields are maps keyed by group
// name; deleting a group removes only its groupList entry, so its dates and recent members stay on
// record until replaced.
#pragma once

#include <memory>
#include <string>

#include "base/record.h"
#include "records/record_fields.h"

namespace domivo::records {

class GroupObj : public Record {
 public:
  static constexpr const char* kClassName = "GroupObj";

  GroupObj();

  DOMIVO_RECORD_FIELD(groupList, GroupList)          // group -> member list (or nothing)
  DOMIVO_RECORD_FIELD(createdDate, CreatedDate)      // group -> date text
  DOMIVO_RECORD_FIELD(modifiedDate, ModifiedDate)    // group -> date text
  DOMIVO_RECORD_FIELD(recentMembers, RecentMembers)  // group -> members added by the last change

  // Every operation answers nothing after logging its failure (an unknown group, a list or map given
  // as a group name).

  // Creates the group with groupArray as its members when no group of that name exists.
  void addGroup(const Value& key, Value groupArray = Value());
  void deleteGroup(const Value& key);
  // The group's member list (the stored list itself).
  Value listMembers(const Value& key);
  // The group names, in the map's order (a new list).
  Value listGroups();
  void addCreatedDate(const Value& key, Value created = "");
  void addModifiedDate(const Value& key, Value modified = "");
  void addRecentMembers(const Value& key, Value members = "");

  // A group date: local time as "05 Mar 2003 14:07:09 " (with the trailing blank).
  static std::string dateText(double seconds);

 private:
  void setEntry(const char* field, const char* method, const Value& key, Value value);
};

using GroupPtr = std::shared_ptr<GroupObj>;

}  // namespace domivo::records
