// The one failure edge of handler operations (handler/handler.h): where its lines go and what they say.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/errors.h"
#include "handler/handler.h"
#include "testing/store_fixture.h"

namespace domivo::handler {
namespace {
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using Lines = std::vector<std::string>;

class FailureEdgeTest : public testsupport::StoreFileTest {
 protected:
  // The log lines written since `before` lines were there.
  Lines logSince(size_t before) const {
    const Lines all = logTexts();
    return Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }
};

TEST_F(FailureEdgeTest, WritesTheFailureAndTheOperationsLineWhereTheEdgeSays) {
  struct Case {
    FailureEdge edge;
    const char* method;
    std::string console;
    Lines log;
  } cases[] = {
      {{Report::kLog, "error :  class  addressBookHandler;  method   ", ";"},
       "getContactList",
       "",
       {"KeyError ==> no such member", "error :  class  addressBookHandler;  method   getContactList;"}},
      {{Report::kConsole, ""},
       "Exception in processRequest of JBotHandler..",
       "KeyError ==> no such member\nException in processRequest of JBotHandler..\n",
       {}},
      {{Report::kConsoleAndLog, "error :   class   calendar handler ;method    ", " ; "},
       "getTVPanel",
       "KeyError ==> no such member\nerror :   class   calendar handler ;method    getTVPanel ; \n",
       {"KeyError ==> no such member", "error :   class   calendar handler ;method    getTVPanel ; "}},
      // No line of its own: the failure alone, and no empty line after it.
      {{Report::kConsoleAndLog, "error : ", ";"},
       "",
       "KeyError ==> no such member\n",
       {"KeyError ==> no such member"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const size_t before = logTexts().size();
    CaptureStdout();
    const Value answer = c.edge.run(c.method, []() -> Value { throw KeyError("no such member"); });
    EXPECT_EQ(GetCapturedStdout(), c.console);
    EXPECT_TRUE(answer.isNone());
    EXPECT_EQ(logSince(before), c.log);
  }
}

TEST_F(FailureEdgeTest, ASuccessAnswersTheResultAndWritesNothing) {
  constexpr FailureEdge kEdge{Report::kConsoleAndLog, "error : ", ";"};
  const size_t before = logTexts().size();
  CaptureStdout();
  EXPECT_EQ(kEdge.run("op", [] { return Value("Success"); }), Value("Success"));
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(logSince(before), Lines{});
  EXPECT_EQ(kEdge.errorLine("op"), "error : op;");
}

// The adapters of a method table are called through a pointer, which the compiler cannot follow, so
// the table checks at run time that the caller holds the store lock, as the dispatcher does.
struct Counter {
  int calls = 0;
  Value bump() REQUIRES(odb::storeMutex()) { return Value(++calls); }
};

TEST(MethodTableDeathTest, DispatchesOnlyWhileTheStoreLockIsHeld) {
  static const MethodTable<Counter> table{{"bump", spread<&Counter::bump>}};
  Counter counter;
  EXPECT_DEATH(table.dispatch(counter, "bump", Value::newList()), "required but not held");
  MutexLock lock(odb::storeMutex());
  EXPECT_EQ(table.dispatch(counter, "bump", Value::newList()), Value(1));
  EXPECT_TRUE(table.dispatch(counter, "other", Value::newList()).isNone());
}

TEST(StoreDeathTest, TheProcessConnectionIsReachedOnlyWhileTheStoreLockIsHeld) {
  testsupport::ScratchStore store;
  EXPECT_DEATH(odb::getConn(), "required but not held");
  MutexLock lock(odb::storeMutex());
  EXPECT_NE(odb::getConn(), nullptr);
}

}  // namespace
}  // namespace domivo::handler
