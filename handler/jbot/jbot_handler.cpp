/*
 * Answers named requests by passing them on to a messaging relay over XML-RPC, using the account
 * kept in the store. A request goes through the method table, and sending a message first obtains
 * a session, which connects if the flag says none is open. The client pointer is shared under
 * sessionMu_, held just long enough to copy or replace it, so a slow remote call does not block
 * others on that lock. Most failures end inside these methods as console text and an empty answer,
 * so callers must judge by the returned value.
 */
#include "handler/jbot/jbot_handler.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "base/errors.h"
#include "base/failure.h"
#include "conf/config.h"
#include "handler/setup/password_protection.h"
#include "odb/root_keys.h"
#include "odb/store.h"

namespace domivo::handler::jbot {
namespace {

constexpr const char* kProcessRequestError = "Exception in processRequest of JBotHandler..";
constexpr const char* kEmptyAccount = "Empty username and Password ";
constexpr const char* kSessionCreated = "info :    class   jBot ; Method    getJBSession; ";
constexpr const char* kDisconnectError = "Inside jabberDisconnect()  jbot handler ...";
constexpr const char* kSetUserCalled = "setUserNamePasswd of jbothandler called...";
constexpr const char* kSetUserDone = "Reseting the user name in hte setUserNamePasswd of jbothandler";
constexpr const char* kPortCheckFailed = "error occured";

// Connect waits for the messaging server's answer, and the other operations may wait for a relay
// in progress on the session thread (up to its own limits): longer than both.
constexpr std::chrono::seconds kControlTimeout{120};

// Writes the error and answers nothing; line (when not empty) follows the error.
template <class Body>
Value edge(const char* line, Body&& body) {
  // Without a line, only the error's own description is written. The body's answer is passed
  // through when nothing throws.
  if (line == nullptr) {
    try {
      return std::forward<Body>(body)();
    } catch (const std::exception& e) {
      toConsole(describe(e));
      return Value();
    }
  }
  return guarded(toConsole, line, std::forward<Body>(body));
}

const std::string& text(const Value& v) {
  if (!v.isString()) throw TypeError(std::string("expected a string, not ") + v.kindName());
  return v.asString();
}

// The registered account: [address, password], or nothing when no account key is stored.
std::optional<std::pair<std::string, std::string>> storedAccount() {
  std::lock_guard<std::recursive_mutex> lock(odb::storeMutex());
  odb::Connection* conn = odb::getConn();
  if (conn == nullptr) throw AttributeError("'NoneType' object has no attribute 'root'");
  auto root = conn->root();
  if (!root->has_key(odb::kRegJabberId)) return std::nullopt;
  std::string node = root->getItem(odb::kRegJabberId).str();
  if (!root->has_key(odb::kRegPassword)) throw KeyError(odb::kRegPassword);
  std::string stored = root->getItem(odb::kRegPassword).str();
  std::optional<std::string> password = setup::unprotectPassword(stored);
  if (!password) throw ValueError("the stored messaging password cannot be opened");
  // An empty pair means an account is stored but incomplete, which getJBSession() reports on the
  // console; nullopt means none is stored, and it stays silent.
  if (node.empty() || password->empty()) return std::make_pair(std::string(), std::string());
  return std::make_pair(node + "@" + conf::get(&conf::Config::jabberServerUrl), *password);
}

}  // namespace

// The table is built once, on first use. The getJBSession entry answers the flag in place of the
// client object, and the jabberDisconnect entry answers 1 whether or not the remote call
// succeeded, since that method catches its own errors.
const MethodTable<JBotHandler>& JBotHandler::table() {
  using H = JBotHandler;
  static const MethodTable<H> methods{
      {"Login", [](H&, const Value&) { return Value(); }},
      {"SendMsg", &positional<&H::SendMsg>},
      {"getJbSessionFlag", [](H& self, const Value&) { return self.getJbSessionFlag(); }},
      {"getJBSession",
       [](H& self, const Value&) {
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
  return edge(kProcessRequestError, [&] { return table().dispatch(*this, methodName, args); });
}

// Gives the connected client, or null when there is no usable account or a step threw, because
// session is assigned last. The account is read before the flag is looked at, so removing the
// account yields null even while a session is open.
std::shared_ptr<rpc::XmlRpcClient> JBotHandler::getJBSession() {
  std::shared_ptr<rpc::XmlRpcClient> session;
  edge(nullptr, [&]() -> Value {
    auto account = storedAccount();
    if (!account) return Value();
    if (account->first.empty() || account->second.empty()) {
      toConsole(kEmptyAccount);
      return Value();
    }
    if (gjbSessionCreated.load() == 0) {
      auto client = std::make_shared<rpc::XmlRpcClient>(getJBotServerURL(), kControlTimeout);
      {
        // The client is published before Connect is called, so other methods can pick it up while
        // that call is still waiting.
        std::lock_guard<std::mutex> lock(sessionMu_);
        jbSession = client;
      }
      client->call("Connect", {Value(account->first), Value(account->second)});
      log_App.write(kSessionCreated);
      // Set only once Connect has returned: if it throws, the flag stays 0 and the next call
      // starts over with a new client.
      gjbSessionCreated = 1;
    }
    std::lock_guard<std::mutex> lock(sessionMu_);
    session = jbSession;
    return Value();
  });
  return session;
}

Value JBotHandler::SendMsg(const Value& usr, const Value& msg) {
  return edge(nullptr, [&]() -> Value {
    std::shared_ptr<rpc::XmlRpcClient> session = getJBSession();
    // Both tests are needed: a failed connection was already swallowed by getJBSession() and shows
    // up here as a null session, and the flag may have been cleared by a disconnect in the
    // meantime.
    if (gjbSessionCreated.load() == 1 && session) session->call("SendMessage", {usr, msg});
    return Value();
  });
}

Value JBotHandler::jabberDisconnect() {
  // Cleared before the remote call, so even if that fails the next getJBSession() connects anew.
  // The old client stays in jbSession.
  gjbSessionCreated = 0;
  return edge(kDisconnectError, [&]() -> Value {
    std::shared_ptr<rpc::XmlRpcClient> session;
    {
      std::lock_guard<std::mutex> lock(sessionMu_);
      session = jbSession;
    }
    if (!session) throw AttributeError("'NoneType' object has no attribute 'DisConnect'");
    session->call("DisConnect", {});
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
    // This needs a client made by an earlier getJBSession() and does not create one. A throw here
    // or in either remote call skips the remaining steps and answers an empty value, with nothing
    // written to the console.
    if (!session) throw AttributeError("'NoneType' object has no attribute 'setUserName'");
    session->call("setUserName", {userName});
    session->call("setConFlag", {});
    log_App.write(kSetUserDone);
    return Value(1);
  } catch (const std::exception&) {
    return Value();
  }
}

std::string JBotHandler::getJBotServerURL() { return conf::get(&conf::Config::jbotsrvUrl); }

Value JBotHandler::portCheck(const Value& hostName) {
  const std::string& name = text(hostName);
  // Whatever follows the first slash is dropped, so "chat/office" checks the host "chat"; without
  // a slash the whole name is kept.
  const std::string host = name.substr(0, name.find('/'));
  const std::string port = conf::get(&conf::Config::jabberServerPort);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  bool reached = false;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0) {
    // A name may resolve to several addresses; they are tried in turn until one accepts a
    // connection. Each socket is closed at once, as only reachability matters.
    for (addrinfo* a = found; a != nullptr && !reached; a = a->ai_next) {
      int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      reached = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
      ::close(fd);
    }
    freeaddrinfo(found);
  }
  // A failed lookup and a refused connection end alike, with the console line and 0.
  if (reached) return Value(1);
  toConsole(kPortCheckFailed);
  return Value(0);
}

}  // namespace domivo::handler::jbot
