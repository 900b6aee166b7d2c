// The service's own reminders: one worker that, without any client asking, puts on the mail outbox
// each entry's reminder at its moment and each member's daily digest at their mail time, once each,
// even across a restart (handler/calendar/reminder_schedule.h keeps what was sent in the store).
//
// A round looks at the moments since the last round (the store's "lastRound"; at most a week back):
// a reminder or digest less than an hour late is sent, one more than an hour late (its moment passed
// while the service was stopped) is dropped with one application-log line. The very first round of
// a store looks back no further than its own moment. Rounds run at start and then at each whole
// minute of the clock (base/clock.h), which is when the moments of entries' start times fall.
//
// Threads: one std::jthread (base/stop_wait.h) whose wait ends at once on the object's destruction.
// It takes odb::storeMutex() itself, only to read what is due and to record what was sent; it posts to
// the outbox (which never waits on a mail server) and writes the log with the lock released.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "applog/app_log.h"
#include "base/mutex.h"
#include "handler/calendar/mail_outbox.h"
#include "handler/calendar/reminder_schedule.h"
#include "odb/store.h"

namespace domivo::service {

class ReminderScheduler {
 public:
  // outbox outlives the scheduler. The first round runs at once on the worker.
  explicit ReminderScheduler(handler::calendar::MailOutbox& outbox);
  // Requests the worker's stop and joins it (a round under way finishes first).
  ~ReminderScheduler() = default;
  ReminderScheduler(const ReminderScheduler&) = delete;
  ReminderScheduler& operator=(const ReminderScheduler&) = delete;

 private:
  void run(std::stop_token stop) EXCLUDES(odb::storeMutex());
  // One round at the clock's now.
  void round() EXCLUDES(odb::storeMutex());
  // The reminders due in (after, upTo], from moments_ while it holds. REQUIRES: odb::storeMutex() held.
  std::vector<handler::calendar::DueReminder> due(double after, double upTo) REQUIRES(odb::storeMutex());

  // ---- constant after construction ----
  handler::calendar::MailOutbox& outbox_;

  // ---- has its own synchronization ----
  applog::Log log_;

  // ---- used by the worker only ----
  // The reminder moments of `months` as they were while no record changed after `generation`: the
  // month queries run again only when an entry (or anything else) changed, or the months move on.
  struct Moments {
    bool valid = false;
    handler::calendar::ReminderMonths months;
    uint64_t generation = 0;
    std::vector<handler::calendar::DueReminder> reminders;
  };
  Moments moments_;

  // ---- last: started once the members above exist; stopped and joined first ----
  std::jthread worker_;
};

}  // namespace domivo::service
