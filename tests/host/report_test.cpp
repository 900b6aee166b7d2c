// Failure reports: event texts, the runtime's pending error and its trace, and the fallbacks.
#include "host/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "host/runtime.h"

namespace domivo::host {
namespace {

// Records the events and answers with accept. Setting that to false plays a log that cannot be
// written, after the event itself has been recorded.
class CaptureSink : public ReportSink {
 public:
  bool write(uint32_t eventId, const std::string& text) override {
    events.emplace_back(eventId, text);
    return accept;
  }
  std::vector<std::pair<uint32_t, std::string>> events;
  bool accept = true;
};

// An object whose text cannot be made.
class Unprintable : public runtime::Object {
 public:
  // Throws in the middle of report writing, which forces the reporter onto its fallback texts.
  std::string str() const override { throw std::runtime_error("no text"); }
};

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime::initialize();
    // The pending error belongs to the runtime, not to the fixture, so one left by an earlier test
    // would turn up in this one's report.
    runtime::clearError();
    setReportSink(&sink_);
  }
  void TearDown() override { setReportSink(nullptr); }
  CaptureSink sink_;
};

TEST_F(ReportTest, PlainAndSystemErrorsUseTheMessageTable) {
  struct Case {
    int errnoValue;
    const char* expected;
  };
  // The report functions return -1, so a caller can report and fail in one statement.
  EXPECT_EQ(ReportError("Cannot open archive"), -1);
  ASSERT_EQ(sink_.events.size(), 1u);
  EXPECT_EQ(sink_.events[0], std::make_pair(kEventMessage, std::string("Cannot open archive\n")));

  // Known and unknown numbers share one layout. EACCES is 13 and has a system text; -7 and 99999
  // have none and get the fixed replacement, with the number still shown.
  for (const Case& c :
       {Case{EACCES, "Win32 Error\n13 [Permission denied]\nCannot set control event.\n"},
        Case{-7, "Win32 Error\n-7 [Unable to locate message string]\nCannot set control event.\n"},
        Case{99999, "Win32 Error\n99999 [Unable to locate message string]\nCannot set control event.\n"}}) {
    sink_.events.clear();
    // Set right before the call, because library calls in between may change errno.
    errno = c.errnoValue;
    EXPECT_EQ(ReportWin32Error("Cannot set control event."), -1);
    ASSERT_EQ(sink_.events.size(), 1u);
    EXPECT_EQ(sink_.events[0], std::make_pair(kEventSystemError, std::string(c.expected)));
  }
}

TEST_F(ReportTest, RuntimeErrorCarriesItsTraceAndCauses) {
  runtime::ModulePtr unit = runtime::importModule("TestService");
  ASSERT_NE(unit, nullptr);
  runtime::InstancePtr service = runtime::callModuleAttribute(unit, "FailingRun");
  ASSERT_NE(service, nullptr);
  runtime::MethodPtr run = runtime::getMethod(service, "Run");
  ASSERT_NE(run, nullptr);
  // Shows that a call with too few arguments fails. It leaves an error pending, which the next
  // line removes so that the report below is about Run alone.
  ASSERT_FALSE(runtime::callMethod(runtime::getMethod(service, "Initialize"), {}));  // needs one argument
  runtime::clearError();
  // A false result means the error now waits in the runtime; the report picks it up from there and
  // gets just the closing message as its argument.
  ASSERT_FALSE(runtime::callMethod(run, {}));

  EXPECT_EQ(ReportRuntimeException("Exception calling Run method."), -1);
  ASSERT_EQ(sink_.events.size(), 1u);
  EXPECT_EQ(sink_.events[0].first, kEventRuntimeError);
  // The method comes first, then the error that reached the caller, then its cause.
  EXPECT_EQ(sink_.events[0].second,
            "Python Error\n\nTraceback (most recent call last):\n"
            "  in TestService.FailingRun.Run\n"
            "RuntimeError: the service cannot start\n"
            "Caused by IOError: cannot open the store\n"
            "\n\nException calling Run method.\n");
  EXPECT_FALSE(runtime::errorOccurred());  // taken and cleared
}

TEST_F(ReportTest, ImportAndClassFailuresArePending) {
  EXPECT_EQ(runtime::importModule("NoSuchUnit"), nullptr);
  EXPECT_EQ(runtime::fetchError().type->str(), "ImportError");
  runtime::ModulePtr unit = runtime::importModule("TestService");
  // A missing class and a constructor that throws both give a null instance. The pending error is
  // what tells them apart: AttributeError here, the constructor's own error below.
  EXPECT_EQ(runtime::callModuleAttribute(unit, "NoSuchClass"), nullptr);
  EXPECT_EQ(runtime::fetchError().type->str(), "AttributeError");
  EXPECT_EQ(runtime::callModuleAttribute(unit, "FailingConstructor"), nullptr);
  // Fetched once and kept, so that type and value are checked on the same error.
  runtime::ErrorState error = runtime::fetchError();
  EXPECT_EQ(error.type->str(), "RuntimeError");
  EXPECT_EQ(error.value->str(), "no resources");
}

// A report asked for without a pending error is still written and keeps its event kind; type and
// value appear as "None".
TEST_F(ReportTest, NoPendingErrorStillWritesTheEvent) {
  EXPECT_EQ(ReportRuntimeException("Cannot import module."), -1);
  ASSERT_EQ(sink_.events.size(), 1u);
  EXPECT_EQ(sink_.events[0], std::make_pair(kEventRuntimeError,
                                            std::string("Python Error\n\nTraceback (most recent call last):\n"
                                                        "None: None\n\n\nCannot import module.\n")));
}

TEST_F(ReportTest, UnformattableErrorFallsBackToTheUntracedEvent) {
  // The type can be printed and the value cannot. The report then names two errors: the original
  // one, and under "Other" the one raised while formatting it.
  runtime::setError(runtime::makeText("ValueError"), std::make_shared<Unprintable>());
  EXPECT_EQ(ReportRuntimeException("Exception calling Stop method."), -1);
  ASSERT_EQ(sink_.events.size(), 1u);
  EXPECT_EQ(sink_.events[0].first, kEventUntracedError);
  EXPECT_EQ(
      sink_.events[0].second,
      "Python Error [Traceback Unavailable]\n\nType: ValueError\n\nValue: Unable to stringify\n"
      "\nOther Type: RuntimeError\n\nOther Value: no text\n\nFailed calling format_exception method.\n");
  EXPECT_FALSE(runtime::errorOccurred());
}

TEST_F(ReportTest, StringifyForReport) {
  // A null object reads as "None" and one whose text fails gets a fixed text, so this function can
  // be called while an error is being handled without raising another.
  EXPECT_EQ(StringifyForReport(nullptr), "None");
  EXPECT_EQ(StringifyForReport(std::make_shared<Unprintable>()), "Unable to stringify");
  EXPECT_EQ(StringifyForReport(runtime::makeText("x")), "x");
  // With nothing but the message the event is still complete: the four missing parts each read
  // "None".
  EXPECT_EQ(ReportUntracedException(nullptr, nullptr, "m"), -1);
  EXPECT_EQ(sink_.events.back().second,
            "Python Error [Traceback Unavailable]\n\nType: None\n\nValue: None\n\nOther Type: None\n\n"
            "Other Value: None\n\nm\n");
}

TEST_F(ReportTest, AnEventThatCannotBeWrittenEndsTheProcess) {
  sink_.accept = false;
  // The statement runs in a child process, so its end does not take the test program along. The
  // text is looked for in the child's standard error.
  EXPECT_DEATH(ReportError("x"), "Failed to report event!");
}

}  // namespace
}  // namespace domivo::host
