// The host's failure reports. Every failure of the host is written once to the system log (ident
// "kv_ServiceFramework", facility LOG_DAEMON, priority LOG_ERR) as one of four events, and also to
// standard error while standard error is a terminal. Each report returns -1, so that a failure path
// can end with `return ReportError("...")`.
//
// Event texts come from the message table below ("%1".."%5" are insertion strings, "%n" a line break);
// the event id is shown in front of the text, for example "[0xE0000002] Win32 Error\n...".
//
// Threads: reports come from the main thread and the service thread. ReportRuntimeException and
// ReportUntracedException read the runtime's pending error and must run holding the runtime lock;
// ReportError and ReportWin32Error do not touch the runtime. The reporter takes no lock of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/runtime.h"

namespace domivo::host {

inline constexpr uint32_t kEventMessage = 0xE0000001;        // "%1\n"
inline constexpr uint32_t kEventSystemError = 0xE0000002;    // errno, its text, the message
inline constexpr uint32_t kEventRuntimeError = 0xE0000003;   // formatted trace, the message
inline constexpr uint32_t kEventUntracedError = 0xE0000004;  // the trace could not be formatted

// The message table: the text of an event id, or nullptr for an unknown id.
const char* eventMessageText(uint32_t eventId);
// Expands "%1".."%9" with the insertion strings and "%n" to a line feed.
std::string expandEventText(const char* text, const std::vector<std::string>& strings);

// Where reports go. write() answers false when the event could not be written, which ends the
// process (an error that cannot be reported is not survived).
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // text is the expanded event text without the id.
  virtual bool write(uint32_t eventId, const std::string& text) = 0;
};

// Installs the sink for every later report (tests); nullptr restores the system-log sink. The caller
// keeps the sink alive while it is installed. Not synchronised: swap sinks only while no report runs.
void setReportSink(ReportSink* sink);

// Event 0xE0000001 with the message.
int ReportError(const char* message);
// Event 0xE0000002 with errno (signed decimal), its system text ("Unable to locate message string"
// when the system has none) and the message. Call it directly after the failing call: it reads errno
// first.
int ReportWin32Error(const char* message);
// Event 0xE0000003 with the formatted trace of the runtime's pending error (taken and cleared) and the
// message, or event 0xE0000004 through ReportUntracedException when the trace cannot be formatted.
// REQUIRES: the runtime lock held with a current thread state.
int ReportRuntimeException(const char* message);
// Event 0xE0000004: the error's type and value, the type and value of the error pending now (the one
// raised while formatting), and the message. Either object may be null.
// REQUIRES: the runtime lock held with a current thread state.
int ReportUntracedException(const runtime::ObjectPtr& type, const runtime::ObjectPtr& value,
                            const char* message);
// "None" for null, "Unable to stringify" when the object's text conversion fails, else its text.
std::string StringifyForReport(const runtime::ObjectPtr& object);

}  // namespace domivo::host
