// The dispatch object: start-up with a registration server on loopback, the background threads running
// next to requests, and the handler-name rule.
#include "service/dv_request_handler.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "applog/app_log.h"
#include "base/errors.h"
#include "base/mutex.h"
#include "conf/config.h"
#include "odb/store.h"
#include "records/location/location_obj.h"
#include "records/records.h"
#include "rpc/http_server.h"
#include "rpc/xmlrpc.h"
#include "rpc/xmlrpc_server.h"
#include "service/listener.h"
#include "testing/store_fixture.h"

namespace domivo::service {
namespace {
namespace fs = std::filesystem;

// A registration server on 127.0.0.1: answers getJabberHost with a fixed address, keeps the calls.
class RegistrationServer {
 public:
  RegistrationServer()
      : server_("127.0.0.1", 0, [this](const rpc::HttpRequest& r) { return dispatcher_.handle(r); }) {
    dispatcher_.add("KEPServerHandler.getJabberHost", [this](const std::vector<Value>& params) {
      std::lock_guard<std::mutex> lock(mu_);
      calls_.push_back(Value(std::make_shared<ValueList>(params)));
      return Value("jabber.example.test/home");
    });
    thread_ = std::thread([this] { server_.serve([] { return false; }); });
  }
  ~RegistrationServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  std::vector<Value> calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }

 private:
  rpc::XmlRpcDispatcher dispatcher_;
  rpc::HttpServer server_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Value> calls_;  // guarded by mu_
};

// A client request as the request server makes it: with the store lock held.
Value request(DVRequestHandler& dispatch, const Value& objName, const Value& methodName) {
  MutexLock lock(odb::storeMutex());
  return dispatch.requestHandler(objName, methodName, Value::newList());
}

class DVRequestHandlerTest : public testsupport::StoreFileTest {
 protected:
  void SetUp() override { ::setenv("DOMIVO_CONF", (dir_ / "conf.txt").c_str(), 1); }
  void TearDown() override { ::unsetenv("DOMIVO_CONF"); }

  // A configuration file with every fixed key, the store in the temp dir and the registration server.
  void writeConf(const std::string& registrationUrl) {
    std::ofstream out(dir_ / "conf.txt");
    const Value values[] = {
        "layoutPrefFile",  "perlFile", "weatherFile",     "trafficIncidentsFile", "nistFile",
        "zipsFile",        "TVFile",   "airportFile",     "topicsFile",           "playListFile",
        "screenSaverFile", "zipCode",  "defaultImageDir", "trafficfile",          "logFile",
        "logPath",         "log",      "httpsrvUrl",      "jbotsrvUrl",           "jabberServerUrl",
        "installDir"};
    for (const Value& key : values) out << key.str() << "=x\n";
    out << "databaseFile=" << config_.databaseFile << "\nhttpsrvPort=1\njbotsvrPort=2\n"
        << "registrationServerUrl=" << registrationUrl << "\n";
  }
  void storeRegistration() {
    testsupport::seedRootKeys({{"regLoginName", "login"},
                               {"regJabberId", "node"},
                               {"regGuid", "guid-1"},
                               {"regLocation", "Boston"},
                               {"flag", 3}});
  }
  // Polls the application log; no time is asserted, the test's own time-out bounds the wait.
  void waitForLogLine(const std::string& line) const {
    while (appLog().find(line) == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  const fs::path dir_ = dir();
  const conf::Config config_ = conf::current();  // as the fixture set it: the store in dir_
};

TEST_F(DVRequestHandlerTest, ExchangeStartsThreadsThatRunBesideRequestsAndEndWithTheObject) {
  RegistrationServer registration;
  writeConf(registration.url());
  storeRegistration();
  {
    // Long waits: destroying the object must not wait them out.
    DVRequestHandler dispatch(
        {.processorDelay = std::chrono::seconds(0), .packInterval = std::chrono::hours(1)});
    ASSERT_TRUE(dispatch.registered());
    ASSERT_EQ(registration.calls().size(), 1u);
    EXPECT_EQ(registration.calls()[0], Value::newList({"login", "node", "Boston", "guid-1", 3}));
    EXPECT_EQ(conf::current().jabberServerUrl, "jabber.example.test/home");

    // Requests on this thread while the pack and messaging threads run.
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(request(dispatch, "handler.CalendarHandler", "testMethod"), Value("Hello.............."));
      EXPECT_EQ(request(dispatch, "handler.CalendarHandler", "getregisterdetails"),
                Value::newList({"login", "node", "Boston", "guid-1", 3}));
    }
    waitForLogLine("DB has been packed successfully..  ");
    // The messaging handler reports its own failure (no stored password: nothing is contacted), so
    // the start-up thread's one attempt ends it.
    waitForLogLine("Thread Started processor method got jabber session object");
  }
  std::string log = appLog();
  EXPECT_NE(log.find("Thread Started after setJabberName is called"), std::string::npos);
  EXPECT_EQ(log.find("An Error Occured"), std::string::npos) << log;
  EXPECT_EQ(log.find("Thread Started processor Exception"), std::string::npos) << log;
}

TEST_F(DVRequestHandlerTest, NoStoredRegistrationMeansNoExchangeAndNoThreads) {
  RegistrationServer registration;
  writeConf(registration.url());
  DVRequestHandler dispatch;
  EXPECT_FALSE(dispatch.registered());
  EXPECT_TRUE(registration.calls().empty());
  EXPECT_NE(appLog().find("An Error Occured in the Constructor of DVRequestHandler With Inner Try.. Catch"),
            std::string::npos);
  EXPECT_EQ(request(dispatch, "handler.CalendarHandler", "testMethod"), Value("Hello.............."));
}

TEST_F(DVRequestHandlerTest, EmptyRegistrationAddressFailsLikeAnUnreachableServer) {
  writeConf("");
  storeRegistration();
  DVRequestHandler dispatch;
  EXPECT_FALSE(dispatch.registered());
  std::string log = appLog();
  EXPECT_NE(log.find("IOError ==> "), std::string::npos) << log;
  EXPECT_NE(log.find("With Inner Try.. Catch"), std::string::npos) << log;
}

TEST_F(DVRequestHandlerTest, OnlyTheHandlerNamesResolve) {
  DVRequestHandler dispatch;  // no configuration file: logged, still serves
  EXPECT_NE(appLog().find("With Main Try.. Catch"), std::string::npos);

  struct Case {
    Value objName;
    Value methodName;
    const char* expected;  // the answer's text, or nullptr: ImportError
  };
  const Case cases[] = {
      {"handler.CalendarHandler", "testMethod", "Hello.............."},
      {"handler.CalendarHandler", "noSuchMethod", "None"},
      {"handler.CalendarHandler", 7, "None"},
      {"handler.JBotHandler", "getJbSessionFlag", "0"},
      {"os", "system", nullptr},
      {"handler.calendarHandler", "testMethod", nullptr},
      {"handler.CalendarHandler.testMethod", "testMethod", nullptr},
      {"", "testMethod", nullptr},
      {Value(), "testMethod", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objName.repr());
    if (c.expected == nullptr) {
      try {
        request(dispatch, c.objName, c.methodName);
        ADD_FAILURE() << "not refused";
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), "ImportError");
      }
    } else {
      EXPECT_EQ(request(dispatch, c.objName, c.methodName).str(), c.expected);
    }
  }
}

// getLocation answers the stored list itself. Another thread that changes the list under the store
// lock must never be seen half-way by the answer: it is written while the lock is still held.
TEST_F(DVRequestHandlerTest, AnAnswerThatIsStoredDataIsWrittenUnderTheStoreLock) {
  records::registerRecordClasses();
  DVRequestHandler dispatch;
  constexpr int kPlaces = 300;
  auto fill = [](ValueList& list, const char* place) {
    list.clear();
    for (int i = 0; i < kPlaces; ++i) list.append(Value(place));
  };
  ListPtr stored;
  {
    MutexLock lock(odb::storeMutex());
    auto locations = std::make_shared<records::LocationObj>();
    stored = locations->getLocation().asList();
    fill(*stored, "boston");
    odb::getConn()->root()->setItem("Locations", locations);
    odb::getConn()->commit();
  }
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int round = 0; !done.load(); ++round) {
      MutexLock lock(odb::storeMutex());
      fill(*stored, round % 2 == 0 ? "salem" : "boston");
    }
  });
  rpc::HttpServer::Handler serve = requestServerHandler(dispatch);
  rpc::HttpRequest post;
  post.method = "POST";
  post.target = "/RPC2";
  post.headers = {{"Content-Type", "text/xml"}};
  post.body = rpc::encodeCall("requestHandler", {"handler.CalendarHandler", "getLocation", Value::newList()});
  for (int i = 0; i < 200; ++i) {
    rpc::HttpReply reply = serve(post);
    ASSERT_EQ(reply.status, 200);
    const Value answer = rpc::parseResponse(reply.body);
    ASSERT_TRUE(answer.isList());
    ASSERT_EQ(answer.asList()->size(), static_cast<size_t>(kPlaces));
    const Value first = answer.asList()->at(0);
    for (const Value& place : *answer.asList()) ASSERT_EQ(place, first) << "a list seen while it changed";
  }
  done = true;
  changer.join();
}

}  // namespace
}  // namespace domivo::service
