// The calendar handler's messaging registration, notification queue and client value against a real
// store file, through processRequest as a client reaches them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "conf/config.h"
#include "handler/calendar/calendar_handler.h"
#include "odb/store.h"
#include "records/setup/password_protection.h"
#include "testing/store_fixture.h"

namespace domivo::handler::calendar {
namespace {
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr char kPassword[] = "Jb0t-secret-4417";

Value list(std::initializer_list<Value> items) { return Value::newList(items); }

class CalendarRegistrationTest : public testsupport::StoreFileTest {
 protected:
  void SetUp() override {
    conf::Config config = conf::current();
    config.jbotPassword = kPassword;
    conf::replace(config);
    handler_ = std::make_unique<CalendarHandler>();
  }
  void TearDown() override { handler_.reset(); }

  void setRoot(const char* key, Value value) { testsupport::seedRootKeys({{key, std::move(value)}}); }
  // The client's call: methodName with the arguments as a list.
  Value call(const std::string& method, Value args = Value::newList()) {
    testsupport::StoreLock lock;  // as the dispatcher holds it
    return handler_->processRequest(method, args);
  }
  // The root as the file holds it: the connection is opened anew before reading.
  bool storedHas(const char* key) {
    odb::resetConnectionForTesting();
    MutexLock lock(odb::storeMutex());
    return odb::getConn()->root()->has_key(key);
  }
  Value stored(const char* key) {
    odb::resetConnectionForTesting();
    MutexLock lock(odb::storeMutex());
    return odb::getConn()->root()->getItem(key);
  }
  // The bytes of every file in the test folder (store file, its journals, the key file, the log).
  std::string everyFile() const {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }
  void saveFull() {
    ASSERT_EQ(call("saveregisterdetails", list({list({"login", "node", "guid-1", "Boston", 2})})), Value(1));
  }

  std::unique_ptr<CalendarHandler> handler_;
};

// ---- registration ----

TEST_F(CalendarRegistrationTest, FreshStoreAnswers) {
  EXPECT_EQ(call("getregisterdetails"), Value("null"));
  EXPECT_EQ(call("notificationStatus"), Value(0));
  EXPECT_EQ(call("getcsFlag"), Value("false"));
  EXPECT_TRUE(call("getNewReminders").isNone());
  EXPECT_EQ(call("resetNewReminders"), Value("Notification Reset"));
  EXPECT_TRUE(call("resetregisterdetails").isNone());
  // Neither reset creates what was not there.
  EXPECT_EQ(call("getregisterdetails"), Value("null"));
  EXPECT_FALSE(storedHas("currentNotification"));
  EXPECT_FALSE(storedHas("flag"));
}

TEST_F(CalendarRegistrationTest, RegisterDetailsInAnswerOrder) {
  setRoot("regLoginName", Value());
  EXPECT_EQ(call("getregisterdetails"), Value("null"));

  setRoot("regLoginName", "login");
  setRoot("regJabberId", "node");
  setRoot("regGuid", "guid-1");
  setRoot("regLocation", "Boston");
  setRoot("flag", 3);
  // Location comes before the installation identifier.
  EXPECT_EQ(call("getregisterdetails"), list({"login", "node", "Boston", "guid-1", 3}));

  // An empty login name (after a reset) still answers the five values.
  setRoot("regLoginName", "");
  EXPECT_EQ(call("getregisterdetails"), list({"", "node", "Boston", "guid-1", 3}));
}

TEST_F(CalendarRegistrationTest, RegisterDetailsWithOnlyALoginNameFail) {
  setRoot("regLoginName", "login");
  CaptureStdout();
  EXPECT_TRUE(call("getregisterdetails").isNone());
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("KeyError ==> "), std::string::npos) << out;
  EXPECT_NE(out.find("Inside  getregisterdetails() of CalendarHandler..\n"), std::string::npos) << out;
}

TEST_F(CalendarRegistrationTest, SaveStoresTheDetailsAndTheSealedPasswordDurably) {
  CaptureStdout();
  saveFull();
  std::string out = GetCapturedStdout();

  // Saved in element order (identifier before location), answered with location first.
  EXPECT_EQ(stored("regGuid"), Value("guid-1"));
  EXPECT_EQ(stored("regLocation"), Value("Boston"));
  EXPECT_EQ(call("getregisterdetails"), list({"login", "node", "Boston", "guid-1", 2}));

  Value sealed = stored("regPassword");
  ASSERT_TRUE(sealed.isString());
  EXPECT_TRUE(records::isProtected(sealed.asString())) << sealed.asString();
  EXPECT_EQ(records::unprotectPassword(sealed.asString()), kPassword);
  // Nowhere in clear: not in the store file or its journals, the log, or the console.
  EXPECT_EQ(everyFile().find(kPassword), std::string::npos);
  EXPECT_EQ(out.find(kPassword), std::string::npos);
  // Never answered.
  const Value details = call("getregisterdetails");
  for (const Value& v : details.asList()->items()) EXPECT_NE(v, sealed);
}

TEST_F(CalendarRegistrationTest, SetFlagChangesOnlyTheFlag) {
  struct Case {
    Value marker;
    Value flag;
  };
  const Case cases[] = {{"setflag", 1}, {"  setflag\t", "7"}, {"setflag", Value()}};
  saveFull();
  const Value sealed = stored("regPassword");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker.repr() + " " + c.flag.repr());
    EXPECT_EQ(call("saveregisterdetails", list({list({c.marker, c.flag})})), Value(1));
    EXPECT_EQ(call("getregisterdetails"), list({"login", "node", "Boston", "guid-1", c.flag}));
    EXPECT_EQ(stored("regPassword"), sealed);
  }
}

TEST_F(CalendarRegistrationTest, SetFlagOnAFreshStoreStoresOnlyTheFlag) {
  EXPECT_EQ(call("saveregisterdetails", list({list({"setflag", 5})})), Value(1));
  EXPECT_EQ(stored("flag"), Value(5));
  EXPECT_EQ(call("getregisterdetails"), Value("null"));
  EXPECT_FALSE(storedHas("regPassword"));
}

TEST_F(CalendarRegistrationTest, RefusedSavesChangeNothing) {
  struct Case {
    const char* what;
    Value regvalarr;
    const char* kind;
  };
  const Case cases[] = {
      {"no elements", list({}), "IndexError ==> "},
      {"marker without a flag", list({"setflag"}), "IndexError ==> "},
      {"four details", list({"login", "node", "guid-1", "Boston"}), "IndexError ==> "},
      // The marker is exact apart from white space: this is a (short) full save.
      {"marker in capitals", list({"SETFLAG", 1}), "IndexError ==> "},
      {"not a list", Value("login"), "TypeError ==> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureStdout();
    EXPECT_TRUE(call("saveregisterdetails", list({c.regvalarr})).isNone());
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find(c.kind), std::string::npos) << out;
    EXPECT_NE(out.find("Inside  saveregisterdetails() of CalendarHandler..\n"), std::string::npos) << out;
    // A later commit by another operation writes nothing of the refused save.
    EXPECT_EQ(call("setcsFlag", list({1})), Value("true"));
    EXPECT_EQ(call("getregisterdetails"), Value("null"));
    EXPECT_FALSE(storedHas("flag"));
    EXPECT_FALSE(storedHas("regPassword"));
  }
}

TEST_F(CalendarRegistrationTest, SaveWithoutAUsableKeyFileChangesNothing) {
  saveFull();
  // A folder where the key file belongs: the password cannot be sealed.
  std::filesystem::remove(records::keyFilePath());
  std::filesystem::create_directory(records::keyFilePath());
  CaptureStdout();
  EXPECT_TRUE(call("saveregisterdetails", list({list({"other", "node2", "guid-2", "Paris", 9})})).isNone());
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("IOError ==> "), std::string::npos) << out;
  EXPECT_NE(out.find("Inside  saveregisterdetails() of CalendarHandler.."), std::string::npos) << out;
  EXPECT_EQ(call("setcsFlag", list({1})), Value("true"));
  EXPECT_EQ(call("getregisterdetails"), list({"login", "node", "Boston", "guid-1", 2}));
}

TEST_F(CalendarRegistrationTest, ResetEmptiesTheDetailsAndKeepsThePassword) {
  saveFull();
  const Value sealed = stored("regPassword");
  EXPECT_TRUE(call("resetregisterdetails").isNone());
  // The login name key still exists, so the answer is five values, not "null".
  EXPECT_EQ(call("getregisterdetails"), list({"", "", "", "", 0}));
  EXPECT_EQ(stored("regPassword"), sealed);

  // A new save after the reset replaces everything again.
  saveFull();
  EXPECT_EQ(call("getregisterdetails"), list({"login", "node", "Boston", "guid-1", 2}));
}

TEST_F(CalendarRegistrationTest, SetJabberNameReplacesTheConfiguredAddress) {
  EXPECT_TRUE(call("setJabberName", list({"jabber.example.test/home"})).isNone());
  EXPECT_EQ(conf::current().jabberServerUrl, "jabber.example.test/home");

  CaptureStdout();
  EXPECT_TRUE(call("setJabberName", list({})).isNone());
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("IndexError ==> "), std::string::npos) << out;
  EXPECT_NE(out.find("Inside  setJabberName() of CalendarHandler..\n"), std::string::npos) << out;
  EXPECT_EQ(conf::current().jabberServerUrl, "jabber.example.test/home");
}

// ---- notification queue ----

TEST_F(CalendarRegistrationTest, NotificationsAreShownOneAtATimeInOrder) {
  const Value first = Value::newMap({{"k1", "first message"}});
  const Value second = Value::newMap({{"k2", "second message"}});
  // Each step: the call, its answer, then notificationStatus. Reopening the store between steps
  // shows every step is committed.
  struct Step {
    const char* method;
    Value args;
    Value answer;
    int status;
  };
  const Step steps[] = {
      {"showNewReminder", list({"k1", "first message"}), 1, 1},
      {"showNewReminder", list({"k2", "second message"}), 1, 2},
      {"getNewReminders", list({}), first, 2},
      {"getNewReminders", list({}), first, 2},  // stays current until reset
      {"resetNewReminders", list({}), "Notification Reset", 1},
      {"getNewReminders", list({}), second, 1},
      {"resetNewReminders", list({}), "Notification Reset", 0},
      {"getNewReminders", list({}), Value(), 0},  // nothing left: nothing shown
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.method) + " " + s.args.repr());
    EXPECT_EQ(call(s.method, s.args), s.answer);
    odb::resetConnectionForTesting();
    EXPECT_EQ(call("notificationStatus"), Value(s.status));
  }
  EXPECT_EQ(stored("newMessages"), list({}));
  EXPECT_TRUE(stored("currentNotification").isNone());
}

TEST_F(CalendarRegistrationTest, IncompleteQueueKeys) {
  // A queue without the current-notification key shows nothing and counts only the queue.
  setRoot("newMessages", list({Value::newMap({{"k", "m"}})}));
  EXPECT_TRUE(call("getNewReminders").isNone());
  EXPECT_EQ(call("notificationStatus"), Value(1));
  // The next addition creates the key, and the queue is shown from its oldest entry.
  EXPECT_EQ(call("showNewReminder", list({"k2", "m2"})), Value(1));
  EXPECT_EQ(call("getNewReminders"), Value::newMap({{"k", "m"}}));
  EXPECT_EQ(stored("newMessages"), list({Value::newMap({{"k2", "m2"}})}));
}

TEST_F(CalendarRegistrationTest, QueueFailuresWriteTheirLineAndChangeNothing) {
  // A key that cannot key a map: nothing is queued, not even an empty queue.
  CaptureStdout();
  EXPECT_TRUE(call("showNewReminder", list({list({"not", "a key"}), "m"})).isNone());
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("TypeError ==> "), std::string::npos) << out;
  EXPECT_NE(out.find("Inside  showNewReminder() of CalendarHandler..\n"), std::string::npos) << out;
  EXPECT_FALSE(storedHas("newMessages"));
  EXPECT_FALSE(storedHas("currentNotification"));

  // A queue key that does not hold a list.
  struct Case {
    const char* method;
    Value args;
    const char* line;
  };
  const Case cases[] = {
      {"showNewReminder", list({"k", "m"}), "Inside  showNewReminder() of CalendarHandler..\n"},
      {"getNewReminders", list({}), "Inside  getNewReminders() of CalendarHandler..\n"},
      {"notificationStatus", list({}), "Inside  notificationStatus() of CalendarHandler..\n"},
  };
  setRoot("newMessages", "not a list");
  setRoot("currentNotification", Value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    CaptureStdout();
    EXPECT_TRUE(call(c.method, c.args).isNone());
    out = GetCapturedStdout();
    EXPECT_NE(out.find("TypeError ==> "), std::string::npos) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
  EXPECT_EQ(stored("newMessages"), Value("not a list"));
}

// ---- client value ----

TEST_F(CalendarRegistrationTest, ClientValueIsStoredAndAnsweredUnchanged) {
  const Value values[] = {1, 0, "text", false, 2.5, list({1, "two"}), Value::newMap({{"a", list({})}})};
  for (const Value& v : values) {
    SCOPED_TRACE(v.repr());
    EXPECT_EQ(call("setcsFlag", list({v})), Value("true"));
    odb::resetConnectionForTesting();
    EXPECT_EQ(call("getcsFlag"), v);
  }
}

// ---- every operation without a store ----

TEST_F(CalendarRegistrationTest, WithoutAStoreEveryOperationWritesItsOwnLine) {
  struct Case {
    const char* method;
    Value args;
    const char* line;
  };
  const Case cases[] = {
      {"getregisterdetails", list({}), "Inside  getregisterdetails() of CalendarHandler..\n"},
      {"saveregisterdetails", list({list({"setflag", 1})}),
       "Inside  saveregisterdetails() of CalendarHandler..\n"},
      {"resetregisterdetails", list({}), "Inside  resetregisterdetails() of CalendarHandler..\n"},
      {"showNewReminder", list({"k", "m"}), "Inside  showNewReminder() of CalendarHandler..\n"},
      {"getNewReminders", list({}), "Inside  getNewReminders() of CalendarHandler..\n"},
      {"notificationStatus", list({}), "Inside  notificationStatus() of CalendarHandler..\n"},
      {"resetNewReminders", list({}), "Inside  resetNewReminders() of CalendarHandler..\n"},
      {"setcsFlag", list({1}), "error :  class   calendarHandler ;  method  getcsFlag ;\n"},
      {"getcsFlag", list({}), "error :  class   calendarHandler ;  method  getcsFlag ;\n"},
  };
  // The configured store file is a folder: the connection cannot be opened.
  conf::Config config = conf::current();
  config.databaseFile = dir().string();
  conf::replace(config);
  odb::resetConnectionForTesting();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    CaptureStdout();
    EXPECT_TRUE(call(c.method, c.args).isNone());
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("AttributeError ==> "), std::string::npos) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace domivo::handler::calendar
