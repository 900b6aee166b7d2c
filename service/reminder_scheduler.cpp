#include "service/reminder_scheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>

#include "base/clock.h"
#include "base/errors.h"
#include "base/stop_wait.h"
#include "domain/calendar/family.h"
#include "domain/store_token.h"
#include "handler/calendar/mail_settings.h"
#include "handler/calendar/reminder_mail.h"
#include "handler/calendar/reminder_schedule.h"
#include "odb/root_keys.h"
#include "records/calendar/entry_walk.h"
#include "records/root_keys.h"

namespace domivo::service {
namespace {

using handler::calendar::MailRequest;

// A moment later than this when its round comes is dropped: it passed while the service was stopped.
constexpr double kLateLimit = 3600;
// How far back a round looks at most: the longest lead.
constexpr double kLookBack = 7 * 86400;
// What was sent is remembered a day longer than any round looks back.
constexpr double kRemembered = kLookBack + 86400;

// Application-log texts.
constexpr const char* kDropStart = "info : reminders ; dropped ";
constexpr const char* kDropEnd = " : more than an hour late when the service could send it";
constexpr const char* kRoundFailed = "error : reminders ; round ; ";
constexpr const char* kNotRecorded = "error : reminders ; what was sent could not be recorded ; ";

std::string momentText(double seconds) { return clock::formatLocal(seconds, "%Y-%m-%d %H:%M"); }

}  // namespace

ReminderScheduler::ReminderScheduler(handler::calendar::MailOutbox& outbox)
    : outbox_(outbox), worker_([this](std::stop_token stop) { run(stop); }) {}

void ReminderScheduler::run(std::stop_token stop) {
  for (;;) {
    try {
      round();
    } catch (const std::exception& e) {
      try {
        log_.write(kRoundFailed + describe(e));
      } catch (const std::exception&) {
        // Nowhere to write it; the next round tries again.
      }
    }
    // Until just after the clock's next whole minute.
    const double now = clock::now();
    const double wait = 60.0 - std::fmod(now, 60.0) + 0.05;
    if (!waitUnlessStopped(stop, std::chrono::duration<double>(wait))) return;
  }
}

std::vector<handler::calendar::DueReminder> ReminderScheduler::due(double after, double upTo) {
  const handler::calendar::ReminderMonths months = handler::calendar::monthsFor(after, upTo);
  if (!moments_.valid || moments_.months != months || moments_.generation != Record::changeGeneration()) {
    moments_.valid = false;
    moments_.reminders = handler::calendar::reminderMoments(months);
    moments_ = Moments{true, months, Record::changeGeneration(), std::move(moments_.reminders)};
  }
  return handler::calendar::dueBetween(moments_.reminders, after, upTo);
}

void ReminderScheduler::round() {
  namespace cal = handler::calendar;
  const double now = clock::now();
  std::vector<MailRequest> requests;
  std::vector<std::pair<std::string, double>> handled;  // sent or dropped, key -> its moment
  std::vector<std::string> lines;
  const FailureSink toLines = [&lines](const std::string& line) { lines.push_back(line); };
  {
    MutexLock lock(odb::storeMutex());
    const double from = std::max(cal::lastRound().value_or(now), now - kLookBack);
    const Value reminders = cal::rootValueOrNothing(records::kEmailReminder);
    const Value settings = cal::rootValueOrNothing(records::kSettings);
    auto late = [&](double moment, const std::string& what) {
      if (now - moment <= kLateLimit) return false;
      lines.push_back(kDropStart + what + ", due " + momentText(moment) + kDropEnd);
      return true;
    };

    for (const cal::DueReminder& r : due(from, now)) {
      const std::string key = r.key();
      if (cal::wasSent(key)) continue;
      handled.emplace_back(key, r.due);
      if (late(r.due, "the reminder of entry " + r.entryId + " on " + r.date + " for " +
                          cal::textOfValue(r.member))) {
        continue;
      }
      try {
        for (MailRequest& m : cal::reminderRequests(r.member, cal::memberEntry(reminders, r.member),
                                                    cal::memberEntry(settings, r.member), {r.line})) {
          requests.push_back(std::move(m));
        }
      } catch (const Error& e) {
        toLines(records::leftOutLine("reminder", r.entryId, e));
      }
    }

    std::vector<Value> family;
    try {
      family = domain::calendar::familyMemberValues(domain::StoreToken::takenHere());
    } catch (const Error&) {
      // No household yet: no digests.
    }
    for (const Value& m : family) {
      const Value reminder = cal::memberEntry(reminders, m);
      if (reminder.isNone()) continue;
      const std::optional<double> moment = cal::digestMoment(reminder, now);
      if (!moment || *moment <= from || *moment > now) continue;
      const std::string key = cal::digestKey(m, now);
      if (cal::wasSent(key)) continue;
      handled.emplace_back(key, *moment);
      if (late(*moment, "the daily digest for " + cal::textOfValue(m))) continue;
      try {
        if (auto digest = cal::digestRequest(toLines, family, m, reminder, cal::memberEntry(settings, m))) {
          requests.push_back(std::move(*digest));
        }
      } catch (const Error& e) {
        toLines(kRoundFailed + describe(e));
      }
    }
  }

  // The outbox only queues: the sender threads meet the mail servers, never this lock.
  for (MailRequest& request : requests) outbox_.post(std::move(request));

  {
    MutexLock lock(odb::storeMutex());
    try {
      // Nothing but this round's own record marked after the moments were read: they still hold.
      const bool unchanged = moments_.valid && Record::changeGeneration() == moments_.generation;
      cal::recordRound(handled, now, now - kRemembered);
      odb::Connection* conn = odb::getConn();
      if (conn == nullptr) throw IOError("the store cannot be opened");
      conn->commit();
      if (unchanged) moments_.generation = Record::changeGeneration();
    } catch (const Error& e) {
      // What was marked is back in its stored state: the next round looks again.
      lines.push_back(kNotRecorded + describe(e));
    }
  }
  for (const std::string& line : lines) log_.write(line);
}

}  // namespace domivo::service
