// The calendar handler's entry operations against a real store file.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "handler/calendar/calendar_handler.h"
#include "odb/store.h"
#include "testing/store_fixture.h"

namespace domivo::handler::calendar {
namespace {
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Each test starts with a new handler and reaches it by method name through call(), as a request
// would. Nothing opens the store in SetUp, so a test that needs data seeds it first. TearDown
// drops the handler while lock_ is still held, because members are destroyed only after it.
class CalendarEntryTest : public testsupport::StoreFileTest {
 protected:
  testsupport::StoreLock lock_;  // held for the test, as the dispatcher holds it for a request
  void SetUp() override { handler_ = std::make_unique<CalendarHandler>(); }
  void TearDown() override { handler_.reset(); }

  void setRoot(const char* key, Value value) { testsupport::seedRootKeys({{key, std::move(value)}}); }
  Value call(const std::string& method, Value args = Value::newList()) {
    return handler_->processRequest(method, args);
  }

  std::unique_ptr<CalendarHandler> handler_;
};

TEST_F(CalendarEntryTest, TestMethodGreetsAndUnknownMethodsAnswerNothing) {
  CaptureStdout();
  EXPECT_EQ(call("testMethod"), Value("Hello.............."));
  EXPECT_EQ(GetCapturedStdout(), "Inside testMethod of CalendarHanlder....................\n");
  EXPECT_TRUE(call("noSuchMethod").isNone());
  EXPECT_TRUE(call("TestMethod").isNone());  // names are exact
}

// No root key is seeded here, which is what leaves the store unopened. The error has to reach both
// stdout and the application log, and the success line must be absent.
TEST_F(CalendarEntryTest, PackBeforeTheStoreIsOpenOnlyLogsItsErrorLine) {
  CaptureStdout();
  EXPECT_TRUE(call("pack").isNone());
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("error :  class   calendar handler ; method   pack ;"), std::string::npos) << out;
  EXPECT_EQ(out.find("DB File Packed...."), std::string::npos) << out;
  EXPECT_NE(appLog().find("error :  class   calendar handler ; method   pack ;"), std::string::npos);
}

TEST_F(CalendarEntryTest, PackKeepsCommittedData) {
  setRoot("regLoginName", "login");
  setRoot("csFlag", Value::newList({1, "two"}));
  CaptureStdout();
  EXPECT_TRUE(call("pack").isNone());
  EXPECT_NE(GetCapturedStdout().find("DB File Packed....\n"), std::string::npos);

  odb::resetConnectionForTesting();  // read back from the file
  // This is taken while lock_ is still held, so the test relies on the store lock being re-entrant
  // on one thread.
  testsupport::StoreLock lock;
  auto root = odb::getConn()->root();
  EXPECT_EQ(root->getItem("regLoginName"), Value("login"));
  EXPECT_EQ(root->getItem("csFlag"), Value::newList({1, "two"}));
}

TEST_F(CalendarEntryTest, GetRootDataAnswersNothingForAMissingKey) {
  // A stored 0 must come back as 0, so that it can be told apart from the empty answer for a
  // missing key.
  setRoot("flag", 0);
  EXPECT_EQ(handler_->getRootData("flag"), Value(0));
  CaptureStdout();
  EXPECT_TRUE(handler_->getRootData("Events").isNone());
  EXPECT_NE(GetCapturedStdout().find("NO KEY FOUND"), std::string::npos);
}

}  // namespace
}  // namespace domivo::handler::calendar
