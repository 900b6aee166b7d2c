/*
 * Turns refusals into log lines with repeats held back. ownSiteFilter cuts client text down with
 * printableForLog and hands the finished line to write(). That looks the whole line up in a map of
 * last write times under the lock, and calls the sink after releasing it.
 */
#include "service/web/refusal_log.h"

#include <exception>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "applog/app_log.h"
#include "base/clock.h"

namespace domivo::service::web {
namespace {

constexpr double kRepeatSeconds = 60;
// Beyond this many remembered lines the record starts over (it only damps repeats).
constexpr size_t kMaxRemembered = 4096;
constexpr size_t kMaxLoggedChars = 100;

}  // namespace

struct RefusalLog::Record {
  FailureSink log;  // constant after construction
  std::mutex mu;
  std::unordered_map<std::string, double> lastWritten;  // guarded by mu: line -> when it was last written
};

RefusalLog::RefusalLog(FailureSink log) : record_(std::make_shared<Record>()) {
  record_->log = std::move(log);
}

void RefusalLog::write(const std::string& line) const {
  if (!record_->log) return;
  const double now = clock::now();
  {
    std::lock_guard<std::mutex> lock(record_->mu);
    auto it = record_->lastWritten.find(line);
    // A held-back repeat leaves the stored time alone, so a line tried at 0, 30 and 60 seconds is
    // written at 0 and 60.
    if (it != record_->lastWritten.end() && now - it->second < kRepeatSeconds) return;
    if (record_->lastWritten.size() >= kMaxRemembered) record_->lastWritten.clear();
    // Set before the sink runs, so a line whose write throws still counts as written.
    record_->lastWritten[line] = now;
  }
  try {
    record_->log(line);
  } catch (const std::exception&) {
  }
}

FailureSink appLogSink() {
  auto appLog = std::make_shared<applog::Log>();
  return [appLog](const std::string& line) { appLog->write(line); };
}

std::string printableForLog(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, kMaxLoggedChars)) {
    const bool plain = c >= 0x20 && c <= 0x7e && c != '"' && c != '\\';
    out += plain ? c : '?';
  }
  if (text.size() > kMaxLoggedChars) out += "...";
  return out;
}

}  // namespace domivo::service::web
