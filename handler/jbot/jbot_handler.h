// "handler.JBotHandler": manages the instant-messaging session through the messaging control server
// (service/messaging/jbot_thread.h) at jbotsrvUrl: creates it under the registered account (root keys
// "regJabberId" and the sealed "regPassword", the address completed with jabberServerUrl), sends
// messages, disconnects, switches the account's user name, and tests whether a messaging server
// answers on its client port.
//
// Failure convention: every operation catches its own failures, writes them to standard output and
// reports failure by its result (nothing, 0, or an unchanged flag).
//
// Thread rule: runs on the service thread for client requests and on the messaging start-up thread,
// with odb::storeMutex() held by its caller in both cases (the dispatcher, or the start-up thread
// itself), like every handler; it never takes the lock. No operation waits for the control server,
// the messaging server or the worker: the control-server calls (Connect, SendMessage, DisConnect,
// setUserName, setConFlag) are queued for the handler's worker thread, which makes them one after
// another in the order they were asked for, and the operations answer at once from the handler's
// state. So "getJBSession" answers the flag as it stands (0 while the first Connect is under way, 1
// once it has succeeded), and a message asked for while the Connect is under way goes out after it,
// if it succeeds. The worker takes no store lock. portCheck connects only to the configured messaging
// server, within kPortCheckTimeout.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "applog/app_log.h"
#include "base/thread_annotations.h"
#include "base/value.h"
#include "handler/handler.h"
#include "odb/store.h"
#include "rpc/xmlrpc_client.h"

namespace domivo::handler::jbot {

// The longest portCheck waits for the messaging server's port to accept.
inline constexpr std::chrono::milliseconds kPortCheckTimeout{900};
// Control-server calls queued beyond this are dropped with a console line (a server that hangs must
// not grow the queue without end).
inline constexpr size_t kMaxQueuedCalls = 64;

class JBotHandler : public Handler {
 public:
  JBotHandler();
  ~JBotHandler() override;  // stops the worker after the call under way; queued calls are dropped
  JBotHandler(const JBotHandler&) = delete;
  JBotHandler& operator=(const JBotHandler&) = delete;

  Value processRequest(const std::string& methodName, const Value& args) REQUIRES(odb::storeMutex()) override;

  // The control-server client; when no session was created and no Connect is under way, a new client
  // whose Connect is queued first. Nothing when no account is stored. Reads the account from the store.
  std::shared_ptr<rpc::XmlRpcClient> getJBSession() REQUIRES(odb::storeMutex());
  Value SendMsg(const Value& usr, const Value& msg) REQUIRES(odb::storeMutex());
  Value jabberDisconnect();
  Value setUserNamePasswd(const Value& userName);
  Value getJbSessionFlag() const { return Value(gjbSessionCreated.load()); }
  static std::string getJBotServerURL();
  // 1 when the host part of hostName (before the first "/") is the configured messaging server's
  // and a TCP connection to it at the messaging client port opens within kPortCheckTimeout, else 0.
  Value portCheck(const Value& hostName);

  // Waits until no control-server call is queued or running. For tests; never with the store lock.
  void waitIdle() EXCLUDES(odb::storeMutex());

 private:
  static const MethodTable<JBotHandler>& table();
  // Queues call for the worker; false (after a console line) when the queue is full.
  bool post(std::function<void()> call);
  void run(std::stop_token stop);

  // ---- guarded by sessionMu_ ----
  std::mutex sessionMu_;
  std::shared_ptr<rpc::XmlRpcClient> jbSession;  // replaced at each creation attempt
  bool connecting_ = false;                      // a Connect is queued or running
  std::deque<std::function<void()>> calls_;      // for the worker, in order
  bool calling_ = false;                         // the worker runs a call
  std::condition_variable_any callsCv_;          // a call queued, or the worker idle

  // ---- has its own synchronization ----
  std::atomic<int> gjbSessionCreated{0};
  applog::Log log_App;

  // ---- last: starts once the members above exist, and is stopped and joined first ----
  std::jthread worker_;
};

}  // namespace domivo::handler::jbot
