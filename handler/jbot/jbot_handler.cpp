#include "handler/jbot/jbot_handler.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "base/errors.h"
#include "base/text.h"
#include "conf/config.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/root_keys.h"
#include "records/setup/password_protection.h"

namespace domivo::handler::jbot {
namespace {

constexpr const char* kProcessRequestError = "Exception in processRequest of JBotHandler..";
constexpr const char* kEmptyAccount = "Empty username and Password ";
constexpr const char* kSessionCreated = "info :    class   jBot ; Method    getJBSession; ";
constexpr const char* kDisconnectError = "Inside jabberDisconnect()  jbot handler ...";
constexpr const char* kSetUserCalled = "setUserNamePasswd of jbothandler called...";
constexpr const char* kSetUserDone = "Reseting the user name in hte setUserNamePasswd of jbothandler";
constexpr const char* kPortCheckFailed = "error occured";
constexpr const char* kPortCheckOtherHost = "portCheck: not the configured messaging server: ";
constexpr const char* kQueueFull = "the messaging control server is not keeping up; a call was dropped";

// Connect waits for the messaging server's answer, and the other operations may wait for a relay
// in progress on the session thread (up to its own limits): longer than both.
constexpr std::chrono::seconds kControlTimeout{120};

// Failures go to standard output; the error lines are whole texts (kProcessRequestError, ...), and an
// operation without one writes only "kind ==> text".
constexpr FailureEdge kEdge{Report::kConsole, ""};

const std::string& text(const Value& v) {
  if (!v.isString()) throw TypeError(std::string("expected a string, not ") + v.kindName());
  return v.asString();
}

// Whether a TCP connection to host at port opens within timeout (over all its addresses together).
bool connectsWithin(const std::string& host, const std::string& port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool reached = false;
  for (addrinfo* a = found; a != nullptr && !reached; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      reached = true;
    } else if (errno == EINPROGRESS) {
      for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n == 1) {
          int error = 0;
          socklen_t len = sizeof error;
          reached = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
        }
        break;
      }
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  freeaddrinfo(found);
  return reached;
}

// The registered account: [address, password], or nothing when no account key is stored.
std::optional<std::pair<std::string, std::string>> storedAccount() REQUIRES(odb::storeMutex()) {
  odb::Connection* conn = odb::getConn();
  if (conn == nullptr) throw AttributeError("'NoneType' object has no attribute 'root'");
  auto root = conn->root();
  if (!root->has_key(records::kRegJabberId)) return std::nullopt;
  std::string node = root->getItem(records::kRegJabberId).str();
  if (!root->has_key(records::kRegPassword)) throw KeyError(records::kRegPassword);
  std::string stored = root->getItem(records::kRegPassword).str();
  std::optional<std::string> password = records::unprotectPassword(stored);
  if (!password) throw ValueError("the stored messaging password cannot be opened");
  if (node.empty() || password->empty()) return std::make_pair(std::string(), std::string());
  return std::make_pair(node + "@" + conf::get(&conf::Config::jabberServerUrl), *password);
}

}  // namespace

const MethodTable<JBotHandler>& JBotHandler::table() {
  using H = JBotHandler;
  static const MethodTable<H> methods{
      {"Login", [](H&, const Value&) { return Value(); }},
      {"SendMsg", &positional<&H::SendMsg>},
      {"getJbSessionFlag", [](H& self, const Value&) { return self.getJbSessionFlag(); }},
      {"getJBSession",
       [](H& self, const Value&) REQUIRES(odb::storeMutex()) {
         self.getJBSession();
         return self.getJbSessionFlag();
       }},
      {"jabberDisconnect",
       [](H& self, const Value&) {
         self.jabberDisconnect();
         return Value(1);
       }},
      {"portCheck", &positional<&H::portCheck>},
      {"setUserNamePasswd", &positional<&H::setUserNamePasswd>},
  };
  return methods;
}

Value JBotHandler::processRequest(const std::string& methodName, const Value& args) {
  return kEdge.run(kProcessRequestError, [&] { return table().dispatch(*this, methodName, args); });
}

JBotHandler::JBotHandler() : worker_([this](std::stop_token stop) { run(stop); }) {}

JBotHandler::~JBotHandler() {
  worker_.request_stop();
  // jthread's destructor joins: after the call under way, which has its own time limit.
}

bool JBotHandler::post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> lock(sessionMu_);
    if (calls_.size() < kMaxQueuedCalls) {
      calls_.push_back(std::move(call));
      callsCv_.notify_all();
      return true;
    }
  }
  toConsole(kQueueFull);
  return false;
}

void JBotHandler::run(std::stop_token stop) {
  for (;;) {
    std::function<void()> call;
    {
      std::unique_lock<std::mutex> lock(sessionMu_);
      if (!callsCv_.wait(lock, stop, [this] { return !calls_.empty(); })) return;
      call = std::move(calls_.front());
      calls_.pop_front();
      calling_ = true;
    }
    call();  // each call reports its own failures
    {
      std::lock_guard<std::mutex> lock(sessionMu_);
      calling_ = false;
    }
    callsCv_.notify_all();
  }
}

void JBotHandler::waitIdle() {
  std::unique_lock<std::mutex> lock(sessionMu_);
  callsCv_.wait(lock, [this] { return calls_.empty() && !calling_; });
}

std::shared_ptr<rpc::XmlRpcClient> JBotHandler::getJBSession() {
  std::shared_ptr<rpc::XmlRpcClient> session;
  kEdge.run("", [&]() -> Value {
    odb::storeMutex().AssertHeld();  // the caller's, held across this call
    auto account = storedAccount();
    if (!account) return Value();
    if (account->first.empty() || account->second.empty()) {
      toConsole(kEmptyAccount);
      return Value();
    }
    std::shared_ptr<rpc::XmlRpcClient> client;
    {
      std::lock_guard<std::mutex> lock(sessionMu_);
      if (gjbSessionCreated.load() == 0 && !connecting_) {
        client = std::make_shared<rpc::XmlRpcClient>(getJBotServerURL(), kControlTimeout);
        jbSession = client;
        connecting_ = true;
      }
    }
    if (client) {
      auto connect = [this, client, account = *account] {
        kEdge.run("", [&] {
          client->call("Connect", {Value(account.first), Value(account.second)});
          log_App.write(kSessionCreated);
          gjbSessionCreated = 1;
          return Value();
        });
        std::lock_guard<std::mutex> lock(sessionMu_);
        connecting_ = false;
      };
      if (!post(connect)) {
        std::lock_guard<std::mutex> lock(sessionMu_);
        connecting_ = false;
      }
    }
    std::lock_guard<std::mutex> lock(sessionMu_);
    session = jbSession;
    return Value();
  });
  return session;
}

Value JBotHandler::SendMsg(const Value& usr, const Value& msg) {
  return kEdge.run("", [&]() -> Value {
    odb::storeMutex().AssertHeld();  // the caller's, held across this call
    std::shared_ptr<rpc::XmlRpcClient> session = getJBSession();
    if (!session) return Value();
    // Queued behind a Connect under way: the flag is read when the message's turn comes.
    post([this, session, usr, msg] {
      if (gjbSessionCreated.load() != 1) return;
      kEdge.run("", [&] { return session->call("SendMessage", {usr, msg}); });
    });
    return Value();
  });
}

Value JBotHandler::jabberDisconnect() {
  gjbSessionCreated = 0;
  return kEdge.run(kDisconnectError, [&]() -> Value {
    std::shared_ptr<rpc::XmlRpcClient> session;
    {
      std::lock_guard<std::mutex> lock(sessionMu_);
      session = jbSession;
    }
    if (!session) throw AttributeError("'NoneType' object has no attribute 'DisConnect'");
    post([this, session] {
      kEdge.run(kDisconnectError, [&] { return session->call("DisConnect", {}); });
      // A Connect queued before the disconnect may have raised the flag meanwhile.
      gjbSessionCreated = 0;
    });
    return Value();
  });
}

Value JBotHandler::setUserNamePasswd(const Value& userName) {
  try {
    log_App.write(kSetUserCalled);
    std::shared_ptr<rpc::XmlRpcClient> session;
    {
      std::lock_guard<std::mutex> lock(sessionMu_);
      session = jbSession;
    }
    if (!session) throw AttributeError("'NoneType' object has no attribute 'setUserName'");
    if (!post([this, session, userName] {
          kEdge.run("", [&] {
            session->call("setUserName", {userName});
            session->call("setConFlag", {});
            log_App.write(kSetUserDone);
            return Value();
          });
        })) {
      return Value();
    }
    return Value(1);
  } catch (const std::exception&) {
    return Value();
  }
}

std::string JBotHandler::getJBotServerURL() { return conf::get(&conf::Config::jbotsrvUrl); }

Value JBotHandler::portCheck(const Value& hostName) {
  const std::string& name = text(hostName);
  const std::string host = name.substr(0, name.find('/'));
  const std::string server = conf::get(&conf::Config::jabberServerUrl);
  // Only the configured messaging server is probed: the host comes from the client.
  if (host.empty() || lowerAscii(host) != lowerAscii(server.substr(0, server.find('/')))) {
    toConsole(kPortCheckOtherHost + host);
    toConsole(kPortCheckFailed);
    return Value(0);
  }
  if (connectsWithin(host, conf::get(&conf::Config::jabberServerPort), kPortCheckTimeout)) return Value(1);
  toConsole(kPortCheckFailed);
  return Value(0);
}

}  // namespace domivo::handler::jbot
