#include "handler/calendar/change_notices.h"

namespace domivo::handler::calendar {

void ChangeNotices::newEntry(const NoticeEntry& /*entry*/) {}

void ChangeNotices::changed(const NoticeEntry& /*now*/, const Value& /*oldTitle*/,
                            const Value& /*oldStartTime*/, const Value& /*oldMembers*/,
                            const Value& /*oldFreeForm*/, const Value& /*newFreeForm*/) {}

void ChangeNotices::deleted(const NoticeEntry& /*entry*/) {}

void ChangeNotices::moved(const NoticeEntry& /*entry*/, const Value& /*newDay*/) {}

void ChangeNotices::copied(const NoticeEntry& /*entry*/, const Value& /*days*/) {}

}  // namespace domivo::handler::calendar
