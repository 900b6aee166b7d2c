// JBotThread: the messaging control thread. It serves the messaging control server (XML-RPC over
// HTTP, one request at a time) in front of one JabberSession; the messaging handler
// (handler/jbot/jbot_handler.h) is its only client.
//
// The control server can send messages as the family and is handed the account's password, so it
// listens on the configured jbotsvrBind address (loopback unless configured otherwise).
//
// Operations served (results as XML-RPC values, errors as faults with code 1): Connect(jid,
// password), Connect_again(), DisConnect(), SendMessage(user, text), AddFriend(jid),
// GetConnectionStatus(), setConFlag(), setUserName(usrName). Nothing else.
//
// Thread rule: construct, start() and destroy on one thread (Listener::Run). The destructor stops the
// server and the session (closing the stream) and joins both threads.
#pragma once

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "rpc/xmlrpc_server.h"
#include "service/messaging/jabber_session.h"

namespace domivo::service::messaging {

// The control server's methods, bound to one session.
void addControlMethods(rpc::XmlRpcDispatcher& dispatcher, JabberSession& session);

class JBotThread {
 public:
  // bindAddress and port of the control server; the session relays to targetServer and connects to
  // the messaging server's client port xmppPort.
  JBotThread(std::string bindAddress, int port, std::string targetServer, int xmppPort);
  ~JBotThread();
  JBotThread(const JBotThread&) = delete;
  JBotThread& operator=(const JBotThread&) = delete;

  void start();
  // Ends serving at the next check, and abandons a messaging-server connection attempt under way;
  // the thread then ends.
  void stopJbot();

 private:
  void run();

  // ---- constant after construction ----
  const std::string bindAddress_;
  const int port_;
  const std::string targetServer_;
  const int xmppPort_;

  std::thread thread_;  // started by start(), joined by the destructor
  // ---- has its own synchronization ----
  std::atomic<int> jbThreadFlag_{1};
  std::stop_source stop_;  // requested by stopJbot
};

}  // namespace domivo::service::messaging
