// JabberSession: the service's one instant-messaging session under the installation's account, driven
// through the messaging control server (service/messaging/jbot_thread.h).
//
// Through it, chat messages from allowed senders carry XML-RPC calls that are relayed to the service's
// own request server (targetServer), and their results go back as replies; the service sends
// messages to people with SendMessage.
//
// Threads and the connection. The XMPP connection is not safe for two threads, so it has one user at
// a time:
//   1. before the session thread starts, the control-server thread (Connect) opens it;
//   2. from then on only the session thread touches it: its receive loop, the callbacks, and the
//      control operations that send (SendMessage, AddFriend, DisConnect, Connect_again), which the
//      control-server thread hands over as tasks and waits for (up to kOperationWait).
// A relay blocks the session thread until the request server answers or its time limit passes
// (kRelayTimeout); tasks wait meanwhile.
//
// State: not connected -> Connect: authenticated (continuethread), session thread running -> on loss
// of the connection: connected false, the loop retries every kRetryPause but reconnects only once
// setConFlag has set connected again. DisConnect leads to the same polling state.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "applog/app_log.h"
#include "base/value.h"
#include "rpc/xmpp_client.h"

namespace domivo::service::messaging {

struct SessionTimings {
  std::chrono::milliseconds receiveWindow{4000};   // keep-alive when nothing arrived in one window
  std::chrono::milliseconds retryPause{30000};     // after a failed receive window
  std::chrono::milliseconds openTimeout{30000};    // opening and authenticating
  std::chrono::seconds relayTimeout{30};           // a relayed call to the request server
  std::chrono::milliseconds operationWait{60000};  // a control operation waiting for the session thread
};

class JabberSession {
 public:
  // targetServer: the request server's URL (httpsrvUrl); xmppPort: the messaging server's client port;
  // a stop requested on `stop` abandons an open under way (the service is stopping).
  JabberSession(std::string targetServer, int xmppPort, SessionTimings timings = {},
                std::stop_token stop = {});
  ~JabberSession();  // stops and joins the session thread, closing the stream
  JabberSession(const JabberSession&) = delete;
  JabberSession& operator=(const JabberSession&) = delete;

  // ---- control operations (the control-server thread) ----
  Value Connect(const std::string& jid, const std::string& password);
  Value Connect_again();
  Value DisConnect();
  Value SendMessage(const std::string& user, const std::string& text);
  Value AddFriend(const std::string& jid);
  Value GetConnectionStatus() const { return Value(connected_.load()); }
  Value setConFlag();
  Value setUserName(const std::string& usrName);

  // Diagnostics for tests.
  std::map<std::string, std::string> friends() const;
  bool authenticated() const { return continuethread_.load(); }

 private:
  void run(std::stop_token stop);  // the session thread
  // Runs fn on the session thread (or here when it is not running) and answers its result.
  Value onSessionThread(std::function<Value()> fn);
  void runTasks();
  // Waits up to d, running tasks meanwhile; false when the session is stopping.
  bool pauseServing(const std::stop_token& stop, std::chrono::milliseconds d);
  // Connect_again's work; on the session thread (or before it exists).
  Value reconnect();
  // Opens and authenticates con_ with the current account; throws the open's errors.
  void openAndLogin(bool printAccount);

  void messageCB(const rpc::XmppMessage& msg);
  void presenceCB(const rpc::XmppPresence& prs);
  void iqCB() {}
  void disconnectedCB();
  void reply(const rpc::XmppMessage& to, const std::string& body);

  // ---- constant after construction ----
  const std::string targetServer_;
  const int xmppPort_;
  const SessionTimings timings_;
  const std::stop_token stop_;

  // ---- the connection: see the thread rule above ----
  std::unique_ptr<rpc::XmppClient> con_;
  // Started once, by Connect; its stop request (the destructor) ends the session thread's waits at once
  // and refuses tasks handed over from then on.
  std::jthread thread_;

  // ---- guarded by mu_ ----
  mutable std::mutex mu_;
  std::string UserName_;
  std::string PassWord_;
  std::string Resource_;
  std::string server_;
  std::map<std::string, std::string> friends_;
  std::deque<std::function<void()>> tasks_;
  std::condition_variable_any tasksCv_;  // a task handed over

  // ---- has its own synchronization ----
  std::atomic<bool> continuethread_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> threadStarted_{false};
  applog::Log log_App;
};

}  // namespace domivo::service::messaging
