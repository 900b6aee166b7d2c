// The calendar's mail operations: sender threads, reminders and daily digests, memos.
#include "handler/calendar/calendar_handler.h"

namespace domivo::handler::calendar {

Value CalendarHandler::startThread() {
  if (outbox_ != nullptr) outbox_->startThread();
  return Value();
}

// Placeholders until the reminders and memos land.
Value CalendarHandler::remindermail(const Value& /*flag*/, const Value& /*eventArray*/) { return Value(); }

Value CalendarHandler::sendMailFromMemo(const Value& /*mailReceiversArr*/, const Value& /*senderArr*/,
                                        const Value& /*msg*/, const Value& /*subject*/) {
  return Value();
}

}  // namespace domivo::handler::calendar
