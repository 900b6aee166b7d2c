// The log of the request server's refusals (clients outside allowedClients, requests that are not the
// service's own site's): one line per refusal, but the same line at most once a minute (by the
// application clock), so that a client that keeps trying cannot fill the log.
//
// A line that cannot be written is dropped: refusing runs inside the server's serving path, and a log
// failure must not end serving or change the answer.
//
// Thread rule: copies share one record of recent lines, guarded by its own lock; write() may be called
// from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace domivo::service::web {

class RefusalLog {
 public:
  // log empty: nothing is written.
  explicit RefusalLog(FailureSink log);

  // Writes line to the log unless the same line was written less than a minute ago.
  void write(const std::string& line) const;

 private:
  struct Record;
  std::shared_ptr<Record> record_;
};

// The application log as a sink (its handle is opened at the first line), for the request server's
// filters. The application log is open by the time they are built (the dispatch object opened it).
FailureSink appLogSink();

// A header value or path as it may stand inside a log line: printable ASCII only (others, quotes and
// backslashes as "?"), at most 100 characters ("..." marks the cut). Client texts go through it, so a
// line cannot be split or forged.
std::string printableForLog(std::string_view text);

}  // namespace domivo::service::web
