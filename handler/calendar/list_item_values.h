// The value array of one list item as the family's pages send it (the calendar's list saves and the
// set-up's holiday page read the same layout): the position of each value.
#pragma once

#include <cstddef>

namespace domivo::handler::calendar {

// Positions of a list item value array. Positions before kOptionalFrom are mandatory.
enum ItemPos : size_t {
  kTitle = 0,
  kDescription = 1,
  kTypeTag = 2,
  kMembers = 3,
  kIdentifier = 4,
  kFreeForm = 5,
  kTrack = 6,
  kCarryover = 7,
  kInvitation = 8,
  kHoliday = 9,
  kReminder = 10,
  kPoints = 11,
  kListName = 12,
  kStartTime = 13,
  kEndTime = 14,
  kStartDate = 15,
  kEndDate = 16,
  kRepeatDays = 17,
  kDisplay = 18,
  kOptionalFrom = 19,
  kLocation = 19,
  kDetails = 20,
  kTaskFlag = 21,
  kTableId = 22,
  kItemPositions = 23,
};

}  // namespace domivo::handler::calendar
