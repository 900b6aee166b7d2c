#include "service/messaging/jabber_session.h"

#include <future>
#include <iostream>
#include <utility>

#include "base/errors.h"
#include "base/failure.h"
#include "conf/config.h"
#include "rpc/xmlrpc_client.h"
#include "service/messaging/session_text.h"

namespace domivo::service::messaging {
namespace {

// Standard output.
constexpr const char* kConnectOut = "JabberConnection Connect...........";
constexpr const char* kCouldNotConnect = "Couldn't connect: ";
constexpr const char* kConnectingOut = "Connecting .... ";
constexpr const char* kStartedOut = "stared process1";
constexpr const char* kProcessFailedOut = "Excpetion in Process ...";
constexpr const char* kMsgCallbackOut = "Msg callback called.......................";
constexpr const char* kRelayFailedOut = "Exception in xmlrpc";
constexpr const char* kNotHandledOut = "XML_RPC Call method not hanlded or implemented ";
constexpr const char* kNotConnectedOut = "User not connected to jabberD server";
constexpr const char* kAddFriendOut = "Inside AddFriend...................";
constexpr const char* kDisconnectedOut = "Disconnect ...........2";
constexpr const char* kDisconnectFailedOut = "Exception in DisConnect....";

// Application log.
constexpr const char* kConnectCalled = "info : class   JabberSession in jbot; Connect method called.....";
constexpr const char* kJabberConnected = "info : class   JabberSession in jbot; Jabber Connected";
constexpr const char* kAccountLine = "info : uname passwod resoutrce ";
constexpr const char* kConnectingLog = "connecting .... ";
constexpr const char* kReconnected = "info : class   JabberSession in jbot; Jabber Connectednnnnnnnnnnn";
constexpr const char* kDisconnectCB = "DisconnectCB has been called in jbot...";
constexpr const char* kMsgCallback = "info : class   JabberSession in jbot;Message callback Called";
constexpr const char* kRefusedSender = "info : class   JabberSession in jbot; sender not allowed: ";
constexpr const char* kInsideMessageCB = "info : class   JabberSession in jbot;Inside MessageCB";
constexpr const char* kBodyException = "info : class   JabberSession in jbot; Exception in getBody()";
constexpr const char* kDummyRelayed = "info : class   JabberSession in jbot; in getBody() where meth=dummy";
constexpr const char* kInvalidArgsLog =
    "info : class   JabberSession in jbot; in getBody() Invalid Arguments";
constexpr const char* kReceivedRequest =
    "info : class   JabberSession in jbot; in getBody() Received Request";
constexpr const char* kReplySent = "info : class   JabberSession in jbot; in getBody() Reply sent";
constexpr const char* kNotImplemented =
    "info : class   JabberSession in jbot; in getBody() method not implemented";
constexpr const char* kDisconnectCalled =
    "info : class   JabberSession in jbot; Http Server Disconnect called: ";
constexpr const char* kHttpDisconnected = "info : class   JabberSession in jbot;Http Server Disconnected: ";

// Reply bodies.
constexpr const char* kEmptyMsg = "empty msg";
constexpr const char* kInvalidArguments = "Invalid arguments";

constexpr const char* kProtocolLogFile = "jbotlog.txt";
constexpr const char* kOutgoingResource = "/Exodus";
// Whitespace between stanzas carries no meaning in XMPP, so a bare newline keeps the stream in use
// without sending a message.
constexpr const char* kKeepAlive = "\n";
// The longest the loop blocks in the library before it looks at the task queue.
constexpr std::chrono::milliseconds kTaskSlice{200};

void out(const std::string& line) { toConsole(line); }

}  // namespace

JabberSession::JabberSession(std::string targetServer, int xmppPort, SessionTimings timings,
                             std::stop_token stop)
    : targetServer_(std::move(targetServer)),
      xmppPort_(xmppPort),
      timings_(timings),
      stop_(std::move(stop)) {}

JabberSession::~JabberSession() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  // The thread has ended (or never ran): this thread is the connection's only user now.
  if (con_) con_->disconnect();
}

// ---- control operations ----

Value JabberSession::Connect(const std::string& jid, const std::string& password) {
  out(kConnectOut);
  log_App.write(kConnectCalled);
  // A session is connected once: its thread can be started only once. Checked before anything is
  // touched, because after the start the connection belongs to the session thread.
  if (threadStarted_.load()) throw RuntimeError("threads can only be started once");
  JabberId id = splitJid(jid);
  {
    std::lock_guard<std::mutex> lock(mu_);
    UserName_ = id.user;
    PassWord_ = password;
    Resource_ = id.resource;
    server_ = id.server;
  }
  con_ = std::make_unique<rpc::XmppClient>(id.server, xmppPort_, kProtocolLogFile);
  con_->setHandlers({
      [this](const rpc::XmppMessage& m) { messageCB(m); },
      [this](const rpc::XmppPresence& p) { presenceCB(p); },
      [this] { iqCB(); },
      [this] { disconnectedCB(); },
  });
  // The password never reaches a log or the console.
  log_App.write(std::string(kAccountLine) + id.user + " " + id.resource);
  openAndLogin(false);
  out(kConnectingOut);
  log_App.write(kConnectingLog);
  threadStarted_ = true;
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  return Value(1);
}

void JabberSession::openAndLogin(bool printAccount) {
  std::string user, password, resource;
  {
    std::lock_guard<std::mutex> lock(mu_);
    user = UserName_;
    password = PassWord_;
    resource = Resource_;
  }
  try {
    con_->open(user, password, resource, timings_.openTimeout, stop_);
  } catch (const rpc::XmppConnectError& e) {
    out(std::string(kCouldNotConnect) + e.what());
    throw;
  } catch (const rpc::XmppAuthError&) {
    // The server answered: the session counts as connected, only the login failed.
    connected_ = true;
    throw;
  }
  connected_ = true;
  log_App.write(kJabberConnected);
  if (printAccount) out(user + " " + resource);
  con_->requestRoster();
  con_->sendInitialPresence();
  continuethread_ = true;
}

Value JabberSession::Connect_again() {
  return onSessionThread([this] { return reconnect(); });
}

Value JabberSession::reconnect() {
  out(kConnectOut);
  log_App.write(kConnectCalled);
  if (!con_) throw AttributeError("'NoneType' object has no attribute 'connect'");
  openAndLogin(true);
  out(kConnectingOut);
  log_App.write(kReconnected);
  return Value(1);
}

Value JabberSession::DisConnect() {
  // The handler inside the task turns a failed disconnect into an empty Value, but a timeout or a
  // stopping session still throws from onSessionThread(). con_ is kept, so Connect_again() can
  // reopen it.
  return onSessionThread([this]() -> Value {
    try {
      log_App.write(kDisconnectCalled);
      if (!con_) throw AttributeError("'NoneType' object has no attribute 'disconnect'");
      con_->disconnect();
      connected_ = false;
      continuethread_ = false;
      log_App.write(kHttpDisconnected);
      out(kDisconnectedOut);
      return Value(1);
    } catch (const std::exception&) {
      out(kDisconnectFailedOut);
      return Value();
    }
  });
}

Value JabberSession::SendMessage(const std::string& user, const std::string& text) {
  if (!continuethread_.load()) {
    out(kNotConnectedOut);
    return Value(0);
  }
  std::string to;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // For user "anna" and server_ "host" this gives "anna@host/Exodus": the message is addressed
    // to that one resource.
    to = user + "@" + server_ + kOutgoingResource;
  }
  return onSessionThread([this, to, text] {
    con_->sendMessage(to, text, "", "");
    return Value(1);
  });
}

Value JabberSession::AddFriend(const std::string& jid) {
  out(kAddFriendOut);
  out(jid);
  // This sends a request and nothing more; friends_ gains the contact when its available presence
  // reaches presenceCB().
  return onSessionThread([this, jid] {
    if (!con_) throw AttributeError("'NoneType' object has no attribute 'subscribe'");
    con_->sendPresence(jid, "subscribe");
    return Value();
  });
}

Value JabberSession::setConFlag() {
  // Opens nothing itself. run() tests the flag after a failed window and its retry pause, and
  // reconnects then; meanwhile GetConnectionStatus() already answers true.
  connected_ = true;
  return Value();
}

Value JabberSession::setUserName(const std::string& usrName) {
  std::lock_guard<std::mutex> lock(mu_);
  // Used by the next openAndLogin(); the stream that is open keeps the account it logged in with.
  UserName_ = usrName;
  return Value();
}

std::map<std::string, std::string> JabberSession::friends() const {
  std::lock_guard<std::mutex> lock(mu_);
  return friends_;
}

// ---- the session thread ----

Value JabberSession::onSessionThread(std::function<Value()> fn) {
  if (!threadStarted_.load()) return fn();
  auto task = std::make_shared<std::packaged_task<Value()>>(std::move(fn));
  std::future<Value> result = task->get_future();
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Checked under mu_, which the ending thread takes for its last runTasks(): a task pushed here
    // before the stop request is seen gets its answer.
    if (thread_.get_stop_token().stop_requested()) throw RuntimeError("the messaging session is ending");
    tasks_.push_back([task] { (*task)(); });
  }
  tasksCv_.notify_all();
  if (result.wait_for(timings_.operationWait) != std::future_status::ready) {
    throw RuntimeError("the messaging session did not answer in time");
  }
  return result.get();
}

void JabberSession::runTasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run with mu_ released, since a task may lock it itself, as reconnect() does through
    // openAndLogin(); holding it here would deadlock.
    task();  // a packaged task: its errors go to the waiting caller
  }
}

bool JabberSession::pauseServing(const std::stop_token& stop, std::chrono::milliseconds d) {
  const auto deadline = std::chrono::steady_clock::now() + d;
  for (;;) {
    runTasks();
    std::unique_lock<std::mutex> lock(mu_);
    if (stop.stop_requested()) return false;
    if (!tasks_.empty()) continue;
    if (tasksCv_.wait_until(lock, stop, deadline, [this] { return !tasks_.empty(); })) continue;
    return !stop.stop_requested();
  }
}

void JabberSession::run(std::stop_token stop) {
  out(kStartedOut);
  while (!stop.stop_requested()) {
    try {
      // One receive window, in slices so that handed-over sends go out promptly.
      bool arrived = false;
      const auto windowEnd = std::chrono::steady_clock::now() + timings_.receiveWindow;
      while (!stop.stop_requested() && std::chrono::steady_clock::now() < windowEnd) {
        runTasks();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(windowEnd -
                                                                          std::chrono::steady_clock::now());
        arrived = con_->process(std::min(left, kTaskSlice)) || arrived;
      }
      if (stop.stop_requested()) break;
      if (!arrived) con_->sendRaw(kKeepAlive);
    } catch (const std::exception&) {
      out(kProcessFailedOut);
      if (!pauseServing(stop, timings_.retryPause)) break;
      if (connected_.load()) {
        try {
          reconnect();
        } catch (const std::exception&) {
          // Ignored: the next failed window tries again while connected stays set.
        }
      }
    }
  }
  // Tasks handed over while the thread ended get their answer rather than a wait.
  runTasks();
}

void JabberSession::disconnectedCB() {
  log_App.write(kDisconnectCB);
  connected_ = false;
  // The receive window that is running ends with an error (XmppClient::process).
}

void JabberSession::reply(const rpc::XmppMessage& to, const std::string& body) {
  // Repeating the sender's full address, type and thread lets the answer appear in the
  // conversation it belongs to.
  con_->sendMessage(to.from, body, to.type, to.thread);
}

void JabberSession::messageCB(const rpc::XmppMessage& msg) {
  out(kMsgCallbackOut);
  log_App.write(kMsgCallback);
  // An error report about a message we sent is not a request; answering it could bounce forever.
  if (msg.type == "error") return;
  // Checked before the body is read or logged, so a refused sender gets no reply and leaves only
  // an address in the log.
  if (!isAllowedSender(msg.from, conf::get(&conf::Config::allowedMessagingSenders))) {
    log_App.write(kRefusedSender + bareAddress(msg.from));
    return;
  }
  if (!msg.body || msg.body->empty()) {
    reply(msg, kEmptyMsg);
    return;
  }
  log_App.write(kInsideMessageCB + *msg.body);
  RelayedRequest request;
  try {
    readRelayedRequest(*msg.body, request);
  } catch (const std::exception& e) {
    log_App.write(kBodyException);
    log_App.write(describe(e));
    reply(msg, kRelayFailedOut);
  }
  try {
    auto relay = [&] {
      // Guards the three dereferences below. The TypeError is caught at the end of this method, so
      // an incomplete "request" yields a console line and no reply.
      if (!request.complete()) throw TypeError("cannot marshal None unless allow_none is enabled");
      rpc::XmlRpcClient server(targetServer_, timings_.relayTimeout);
      return server.call("requestHandler", {*request.handler, *request.method, *request.args});
    };
    // A complete "dummy" is relayed with its result discarded and no reply; only an incomplete one
    // is answered.
    if (request.methodName == "dummy") {
      if (request.complete()) {
        relay();
        log_App.write(kDummyRelayed);
      } else {
        log_App.write(kInvalidArgsLog);
        reply(msg, kInvalidArguments);
      }
    } else if (request.methodName == "request" || request.methodName == "webrequest") {
      log_App.write(kReceivedRequest);
      Value result = relay();
      // Both methods make the same call and differ only in how the result is written into the
      // reply.
      reply(msg, request.methodName == "request" ? requestReplyBody(result) : webrequestReplyBody(result));
      log_App.write(kReplySent);
    } else {
      out(kNotHandledOut);
      log_App.write(kNotImplemented);
    }
  } catch (const std::exception&) {
    out(kRelayFailedOut);
  }
}

void JabberSession::presenceCB(const rpc::XmppPresence& prs) {
  const std::string& who = prs.from;
  // In XMPP a presence without a type means available.
  const std::string type = prs.type.empty() ? "available" : prs.type;
  // "anna@host/home" gives "anna". Without an '@' the whole address is taken, so a server such as
  // "chat.example" is cleared by the dot test below, as is a user "anna.b"; their subscription
  // requests are still answered, but friends_ does not list them.
  std::string name = who.substr(0, who.find('@'));
  if (name.find('.') != std::string::npos) name.clear();
  if (type == "subscribe") {
    // Accepts the request and asks for the same in return, so that each side can see the other's
    // presence.
    con_->sendPresence(who, "subscribed");
    con_->sendPresence(who, "subscribe");
  } else if (type == "unsubscribe") {
    con_->sendPresence(who, "unsubscribed");
    con_->sendPresence(who, "unsubscribe");
    std::lock_guard<std::mutex> lock(mu_);
    friends_.erase(name);
  } else if (!name.empty()) {
    if (type == "available") {
      out(name + " is available (" + prs.show + " / " + prs.status + ")");
      std::lock_guard<std::mutex> lock(mu_);
      // Keyed by the name alone: a later presence from another resource or server replaces the
      // address. Going unavailable leaves the entry in place; "unsubscribe" removes it.
      friends_[name] = who;
    } else if (type == "unavailable") {
      out(name + " is unavailable (" + prs.show + " / " + prs.status + ")");
    }
  }
}

}  // namespace domivo::service::messaging
