// The messaging handler against a stand-in messaging control server on loopback: session creation
// from the stored registration, the flag's life, the forwarded operations, and the port check.
#include "handler/jbot/jbot_handler.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conf/config.h"
#include "records/setup/password_protection.h"
#include "rpc/http_server.h"
#include "rpc/xmlrpc.h"
#include "rpc/xmlrpc_server.h"
#include "testing/store_fixture.h"

namespace domivo::handler::jbot {
namespace {

// The control server's operations, recorded; Connect fails while connectFails is set, and waits while
// holdConnect is set (a messaging server that does not answer).
class ControlServer {
 public:
  ControlServer()
      : server_("127.0.0.1", 0, [this](const rpc::HttpRequest& r) { return dispatcher_.handle(r); }) {
    for (const char* name : {"Connect", "SendMessage", "DisConnect", "setUserName", "setConFlag"}) {
      dispatcher_.add(name, [this, name = std::string(name)](const std::vector<Value>& params) -> Value {
        std::unique_lock<std::mutex> lock(mu_);
        calls_.push_back(name + "(" + Value(std::make_shared<ValueList>(params)).str() + ")");
        heldCv_.notify_all();
        if (name == "Connect") heldCv_.wait(lock, [this] { return !holdConnect_; });
        if (name == "Connect" && connectFails_) throw rpc::Fault(1, "Couldn't connect");
        return name == "setUserName" || name == "setConFlag" ? Value() : Value(1);
      });
    }
    thread_ = std::thread([this] { server_.serve([] { return false; }); });
  }
  ~ControlServer() {
    setHoldConnect(false);
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  void setConnectFails(bool fails) {
    std::lock_guard<std::mutex> lock(mu_);
    connectFails_ = fails;
  }
  void waitForCalls(size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    heldCv_.wait(lock, [&] { return calls_.size() >= n; });
  }
  void setHoldConnect(bool hold) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      holdConnect_ = hold;
    }
    heldCv_.notify_all();
  }

 private:
  rpc::XmlRpcDispatcher dispatcher_;
  rpc::HttpServer server_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> calls_;  // guarded by mu_
  bool connectFails_ = false;       // guarded by mu_
  bool holdConnect_ = false;        // guarded by mu_
  std::condition_variable heldCv_;
};

class JBotHandlerTest : public testsupport::StoreFileTest {
 protected:
  void SetUp() override {
    // The configuration is shared by the process. It is saved here, pointed at the local control
    // server, and put back in TearDown().
    saved_ = conf::current();
    conf::Config c = saved_;
    c.jbotsrvUrl = control_.url();
    // Carries a resource after the slash, which is expected to appear in the address given to
    // Connect.
    c.jabberServerUrl = "jabber.example.test/default";
    conf::replace(c);
  }
  void TearDown() override { conf::replace(saved_); }

  void storeAccount(const std::string& node, const std::string& password) {
    testsupport::StoreLock lock;
    testsupport::seedRootKeys({{"regJabberId", node}, {"regPassword", records::protectPassword(password)}});
  }
  // Runs a request as the dispatcher does, under the store lock; answers at once.
  Value call(const std::string& method, const Value& args = Value::newList()) {
    MutexLock lock(odb::storeMutex());
    return handler_.processRequest(method, args);
  }
  // Runs a request and answers its result with what it, and the control-server calls it queued,
  // wrote to standard output.
  std::pair<Value, std::string> request(const std::string& method, const Value& args = Value::newList()) {
    ::testing::internal::CaptureStdout();
    Value result = call(method, args);
    handler_.waitIdle();
    return {result, ::testing::internal::GetCapturedStdout()};
  }

  ControlServer control_;
  JBotHandler handler_;
  conf::Config saved_;
};

TEST_F(JBotHandlerTest, NoStoredAccountContactsNothing) {
  // Answers 0 without an error: a store without a registration is an ordinary state.
  EXPECT_EQ(request("getJBSession").first, Value(0));
  EXPECT_TRUE(control_.calls().empty());
}

TEST_F(JBotHandlerTest, AnEmptyAccountIsReportedAndContactsNothing) {
  struct Case {
    const char* node;
    const char* password;
  };
  // One empty half is enough to stop the connection, whichever half it is.
  for (const Case& c : {Case{"node", ""}, Case{"", "secret"}}) {
    SCOPED_TRACE(std::string(c.node) + "/" + c.password);
    storeAccount(c.node, c.password);
    auto [result, out] = request("getJBSession");
    EXPECT_EQ(result, Value(0));
    EXPECT_NE(out.find("Empty username and Password "), std::string::npos) << out;
  }
  EXPECT_TRUE(control_.calls().empty());
}

TEST_F(JBotHandlerTest, SessionIsCreatedOnceFromTheSealedAccount) {
  storeAccount("node", "s3cret pass");
  EXPECT_EQ(request("getJBSession").first, Value(0));  // the Connect was under way when it answered
  EXPECT_EQ(request("getJBSession").first, Value(1));
  EXPECT_EQ(request("getJbSessionFlag").first, Value(1));
  // The address is completed with the messaging server address; the password is the opened one.
  EXPECT_EQ(control_.calls(),
            std::vector<std::string>{"Connect(['node@jabber.example.test/default', 's3cret pass'])"});
  EXPECT_NE(appLog().find("info :    class   jBot ; Method    getJBSession; "), std::string::npos);
}

TEST_F(JBotHandlerTest, AFailedConnectLeavesTheFlagDownAndIsTriedAgain) {
  storeAccount("node", "pw");
  control_.setConnectFails(true);
  auto [result, out] = request("getJBSession");
  EXPECT_EQ(result, Value(0));
  EXPECT_EQ(out.rfind("Fault ==> ", 0), 0u) << out;
  EXPECT_NE(out.find("Couldn't connect"), std::string::npos) << out;
  control_.setConnectFails(false);
  request("getJBSession");
  EXPECT_EQ(request("getJbSessionFlag").first, Value(1));
  EXPECT_EQ(control_.calls().size(), 2u);
}

TEST_F(JBotHandlerTest, SendMsgSendsThroughACreatedSessionAndAnswersNothing) {
  // Without a stored account nothing is sent.
  EXPECT_EQ(request("SendMsg", Value::newList({"mom", "hello"})).first, Value());
  EXPECT_TRUE(control_.calls().empty());

  storeAccount("node", "pw");
  // No session was requested beforehand: SendMsg creates it, so Connect comes before SendMessage.
  // The answer is empty here too, so a caller cannot tell from it whether the message went out.
  EXPECT_EQ(request("SendMsg", Value::newList({"mom", "hello"})).first, Value());
  EXPECT_EQ(control_.calls(), (std::vector<std::string>{"Connect(['node@jabber.example.test/default', 'pw'])",
                                                        "SendMessage(['mom', 'hello'])"}));
}

TEST_F(JBotHandlerTest, DisconnectLowersTheFlagAndAnswersOneEvenWithoutSession) {
  auto [result, out] = request("jabberDisconnect");
  EXPECT_EQ(result, Value(1));
  EXPECT_NE(out.find("Inside jabberDisconnect()  jbot handler ..."), std::string::npos) << out;

  storeAccount("node", "pw");
  request("getJBSession");
  EXPECT_EQ(request("jabberDisconnect").first, Value(1));
  EXPECT_EQ(request("getJbSessionFlag").first, Value(0));
  EXPECT_EQ(control_.calls().back(), "DisConnect([])");
}

TEST_F(JBotHandlerTest, SetUserNameLetsTheSessionReconnect) {
  // Without a session the name is not forwarded, which is why exactly three calls are expected at
  // the end.
  EXPECT_EQ(request("setUserNamePasswd", Value::newList({"other"})).first, Value());  // no session yet
  storeAccount("node", "pw");
  request("getJBSession");
  EXPECT_EQ(request("setUserNamePasswd", Value::newList({"other"})).first, Value(1));
  auto calls = control_.calls();
  // Must stop the test on a wrong count, because the entries are read by index below. Entry 0 is
  // the Connect of the session.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], "setUserName(['other'])");
  EXPECT_EQ(calls[2], "setConFlag([])");
}

TEST_F(JBotHandlerTest, OperationsAnswerWhileTheConnectIsUnderWay) {
  storeAccount("node", "pw");
  control_.setHoldConnect(true);
  // Each answers from the handler's state while the Connect waits on the control server.
  EXPECT_EQ(call("getJBSession", Value::newList()), Value(0));
  EXPECT_EQ(call("SendMsg", Value::newList({"mom", "hello"})), Value());
  EXPECT_EQ(call("getJBSession", Value::newList()), Value(0));
  EXPECT_EQ(call("setUserNamePasswd", Value::newList({"other"})), Value(1));
  EXPECT_EQ(call("getJbSessionFlag", Value::newList()), Value(0));
  control_.waitForCalls(1);
  EXPECT_EQ(control_.calls(),
            std::vector<std::string>{"Connect(['node@jabber.example.test/default', 'pw'])"});
  control_.setHoldConnect(false);
  handler_.waitIdle();
  // Then in the order asked for: one Connect, the message it let through, the user name.
  EXPECT_EQ(control_.calls(), (std::vector<std::string>{"Connect(['node@jabber.example.test/default', 'pw'])",
                                                        "SendMessage(['mom', 'hello'])",
                                                        "setUserName(['other'])", "setConFlag([])"}));
  EXPECT_EQ(call("getJbSessionFlag", Value::newList()), Value(1));
}

TEST_F(JBotHandlerTest, AMessageAfterAFailedConnectIsNotSent) {
  storeAccount("node", "pw");
  control_.setConnectFails(true);
  request("SendMsg", Value::newList({"mom", "hello"}));
  EXPECT_EQ(control_.calls(),
            std::vector<std::string>{"Connect(['node@jabber.example.test/default', 'pw'])"});
}

TEST_F(JBotHandlerTest, UnknownMethodsAndMissingArgumentsAnswerNothing) {
  struct Case {
    const char* method;
    Value args;
    bool reportsError;
  };
  // An unknown method is silently answered with nothing, while a known one that lacks an argument
  // also prints the exception. Neither may reach the control server.
  const Case cases[] = {
      {"Login", Value::newList(), false},
      {"noSuchMethod", Value::newList(), false},
      {"SendMsg", Value::newList({"mom"}), true},
      {"portCheck", Value::newList(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    auto [result, out] = request(c.method, c.args);
    EXPECT_EQ(result, Value());
    EXPECT_EQ(out.find("Exception in processRequest of JBotHandler..") != std::string::npos, c.reportsError)
        << out;
  }
  EXPECT_TRUE(control_.calls().empty());
}

// A listening socket on a free loopback port.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A listening socket whose backlog is full and that never accepts: the kernel drops further SYNs, as
// a firewall that drops them does.
class FullListener {
 public:
  FullListener() {
    ::listen(listener_.fd(), 0);
    for (int i = 0; i < 4; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(listener_.port()));
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      fillers_.push_back(fd);
    }
  }
  ~FullListener() {
    for (int fd : fillers_) ::close(fd);
  }
  int port() const { return listener_.port(); }

 private:
  Listener listener_;
  std::vector<int> fillers_;
};

TEST_F(JBotHandlerTest, PortCheckTriesOnlyTheMessagingServerBeforeTheResource) {
  Listener open;
  Listener closed;
  const int closedPort = closed.port();
  closed.close();
  FullListener dropping;  // answers no connection attempt: only the time limit ends the check
  struct Case {
    int port;
    const char* host;
    Value expected;
  };
  const Case cases[] = {
      {open.port(), "127.0.0.1/default", Value(1)},
      {open.port(), "127.0.0.1", Value(1)},
      {closedPort, "127.0.0.1/default", Value(0)},
      {dropping.port(), "127.0.0.1/default", Value(0)},
      {open.port(), "localhost/default", Value(0)},  // not the configured server's name
      {open.port(), "", Value(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
    conf::Config config = conf::current();
    config.jabberServerPort = std::to_string(c.port);
    config.jabberServerUrl = "127.0.0.1/default";
    conf::replace(config);
    auto [result, out] = request("portCheck", Value::newList({c.host}));
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(out.find("error occured") != std::string::npos, c.expected == Value(0)) << out;
  }
}

}  // namespace
}  // namespace domivo::handler::jbot
