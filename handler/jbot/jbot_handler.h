// "handler.JBotHandler": manages the instant-messaging session through the messaging control server
// (service/messaging/jbot_thread.h) at jbotsrvUrl: creates it under the registered account (root keys
// "regJabberId" and the sealed "regPassword", the address completed with jabberServerUrl), sends
// messages, disconnects, switches the account's user name, and tests whether a messaging server
// answers on its client port.
//
// Failure convention: every operation catches its own failures, writes them to standard output and
// reports failure by its result (nothing, 0, or an unchanged flag).
//
// Thread rule: runs on the service thread for client requests (with odb::storeMutex() held by the
// dispatcher) and on the messaging start-up thread (without it). The handler takes the store lock
// itself around its one store read, so both callers work; the control-server calls are synchronous
// and, on the request path, run under the dispatcher's lock because the request waits on them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "applog/app_log.h"
#include "base/value.h"
#include "handler/handler.h"
#include "rpc/xmlrpc_client.h"

namespace domivo::handler::jbot {

class JBotHandler : public Handler {
 public:
  Value processRequest(const std::string& methodName, const Value& args) override;

  // The control-server client after creating the session when none was created yet; nothing when
  // no account is stored or the session could not be created.
  std::shared_ptr<rpc::XmlRpcClient> getJBSession();
  Value SendMsg(const Value& usr, const Value& msg);
  Value jabberDisconnect();
  Value setUserNamePasswd(const Value& userName);
  Value getJbSessionFlag() const { return Value(gjbSessionCreated.load()); }
  static std::string getJBotServerURL();
  // 1 when a TCP connection to the host part of hostName (before the first "/") at the messaging
  // client port opens, else 0.
  Value portCheck(const Value& hostName);

 private:
  static const MethodTable<JBotHandler>& table();

  // ---- guarded by sessionMu_ ----
  std::mutex sessionMu_;
  std::shared_ptr<rpc::XmlRpcClient> jbSession;  // replaced at each creation attempt

  // ---- has its own synchronization ----
  std::atomic<int> gjbSessionCreated{0};
  applog::Log log_App;
};

}  // namespace domivo::handler::jbot
