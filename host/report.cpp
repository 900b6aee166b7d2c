/*
 * Turns host failures into event texts and hands them to the installed sink. The report functions
 * collect insertion strings and end in one common writer, which looks up the event's template,
 * expands it, passes it on and returns -1. The two exception reports take the pending error out of
 * the runtime; when formatting it fails, the formatter leaves its own failure pending, and the
 * untraced report picks that up as the second error.
 */
#include "host/report.h"

#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace domivo::host {
namespace {

constexpr const char* kSourceName = "kv_ServiceFramework";

// The message table, by event id. "%n" is a line break, "\n" a line feed stored in the text.
constexpr const char* kTextMessage = "%1\n";
// Error 2 with the message "open" gives "2 [No such file or directory]" on the second line and
// "open" on the third.
constexpr const char* kTextSystemError = "Win32 Error\n%1 [%2]\n%3\n";
constexpr const char* kTextRuntimeError = "Python Error\n%n%1\n%n%2\n";
constexpr const char* kTextUntracedError =
    "Python Error [Traceback Unavailable]\n%nType: %1\n%nValue: %2\n%nOther Type: %3\n%nOther Value: "
    "%4\n%n%5\n";

constexpr const char* kNoSystemText = "Unable to locate message string";
constexpr const char* kCannotStringify = "Unable to stringify";

// The system-log sink: syslog, and standard error while it is a terminal. Standard error is tested at
// each report because the service redirects it to its service log after start-up.
class SystemLogSink : public ReportSink {
 public:
  bool write(uint32_t eventId, const std::string& text) override {
    char id[16];
    std::snprintf(id, sizeof id, "[0x%08X] ", eventId);
    const std::string line = id + text;
    openlog(kSourceName, LOG_PID, LOG_DAEMON);
    // Passed through "%s" because the text may hold percent signs that syslog would take as
    // conversions.
    syslog(LOG_ERR, "%s", line.c_str());
    closelog();
    if (isatty(STDERR_FILENO) == 1) {
      std::fprintf(stderr, "%s: %s", kSourceName, line.c_str());
      if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
      std::fflush(stderr);
    }
    return true;
  }
};

SystemLogSink gSystemLog;
// Never null: setReportSink puts the system log in place of a null sink, so the writer calls it
// unchecked.
ReportSink* gSink = &gSystemLog;

int writeEvent(uint32_t eventId, const std::vector<std::string>& strings) {
  const std::string text = expandEventText(eventMessageText(eventId), strings);
  if (!gSink->write(eventId, text)) runtime::fatalError("Failed to report event!");
  return -1;
}

}  // namespace

const char* eventMessageText(uint32_t eventId) {
  switch (eventId) {
    case kEventMessage:
      return kTextMessage;
    case kEventSystemError:
      return kTextSystemError;
    case kEventRuntimeError:
      return kTextRuntimeError;
    case kEventUntracedError:
      return kTextUntracedError;
    default:
      return nullptr;
  }
}

std::string expandEventText(const char* text, const std::vector<std::string>& strings) {
  std::string out;
  if (text == nullptr) return out;
  // One pass over the template: inserted strings aren't scanned again, so a "%n" inside a trace
  // stays as it is. A placeholder without a string expands to nothing, and a "%" that begins no
  // known sequence is copied. One digit is read, so "%12" is string 1 followed by "2".
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 'n') {
      out += '\n';
      ++p;
    } else if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      const size_t index = static_cast<size_t>(p[1] - '1');
      if (index < strings.size()) out += strings[index];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

void setReportSink(ReportSink* sink) { gSink = sink != nullptr ? sink : &gSystemLog; }

int ReportError(const char* message) { return writeEvent(kEventMessage, {message}); }

int ReportWin32Error(const char* message) {
  const int code = errno;
  const char* systemText = strerrordesc_np(code);
  return writeEvent(kEventSystemError,
                    {std::to_string(code), systemText != nullptr ? systemText : kNoSystemText, message});
}

int ReportRuntimeException(const char* message) {
  // Taking the error clears the pending slot, so whatever is pending after a failed format is the
  // formatter's own error.
  runtime::ErrorState error = runtime::fetchError();
  // Our runtime's trace formatter is built in, so the unit and function look-ups that could fail in a
  // separately installed runtime cannot; formatting itself can.
  std::optional<std::vector<std::string>> lines =
      runtime::formatException(error.type, error.value, error.trace);
  if (!lines)
    return ReportUntracedException(error.type, error.value, "Failed calling format_exception method.");
  std::string trace;
  try {
    size_t length = 0;
    for (const auto& line : *lines) length += line.size();
    trace.reserve(length + 1);
    for (const auto& line : *lines) trace += line;
  } catch (const std::bad_alloc&) {
    return ReportError("Out of memory!");
  }
  return writeEvent(kEventRuntimeError, {trace, message});
}

int ReportUntracedException(const runtime::ObjectPtr& type, const runtime::ObjectPtr& value,
                            const char* message) {
  runtime::ErrorState other = runtime::fetchError();
  return writeEvent(kEventUntracedError,
                    {StringifyForReport(type), StringifyForReport(value), StringifyForReport(other.type),
                     StringifyForReport(other.value), message});
}

std::string StringifyForReport(const runtime::ObjectPtr& object) {
  if (object == nullptr) return "None";
  // Conversion runs the object's own code, so its exceptions end here and the rest of the report
  // is still written.
  try {
    return object->str();
  } catch (...) {
    return kCannotStringify;
  }
}

}  // namespace domivo::host
