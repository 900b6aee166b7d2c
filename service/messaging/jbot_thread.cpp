#include "service/messaging/jbot_thread.h"

#include <iostream>
#include <utility>

#include "applog/app_log.h"
#include "base/errors.h"
#include "base/failure.h"

namespace domivo::service::messaging {
namespace {

constexpr const char* kBanner = "**********************";
constexpr const char* kGettingObject = " getting jbot object........";
constexpr const char* kServerFailed =
    "info : class   JBotThread in jbot; the messaging control server cannot serve";

// A text parameter; TypeError for anything else.
const std::string& text(const Value& v, const char* what) {
  if (!v.isString()) throw TypeError(std::string(what) + " must be a string, not " + v.kindName());
  return v.asString();
}

}  // namespace

// The handlers hold the session by reference, so it must outlive every call made through the
// dispatcher. Each one checks the parameter count before it indexes p, because operator[] on a
// vector has no bounds check.
void addControlMethods(rpc::XmlRpcDispatcher& dispatcher, JabberSession& session) {
  using Params = std::vector<Value>;
  dispatcher.add("Connect", [&session](const Params& p) {
    rpc::requireParamCount("Connect", p, 2);
    return session.Connect(text(p[0], "jid"), text(p[1], "password"));
  });
  dispatcher.add("Connect_again", [&session](const Params& p) {
    rpc::requireParamCount("Connect_again", p, 0);
    return session.Connect_again();
  });
  dispatcher.add("DisConnect", [&session](const Params& p) {
    rpc::requireParamCount("DisConnect", p, 0);
    return session.DisConnect();
  });
  dispatcher.add("SendMessage", [&session](const Params& p) {
    rpc::requireParamCount("SendMessage", p, 2);
    return session.SendMessage(text(p[0], "user"), text(p[1], "text"));
  });
  dispatcher.add("AddFriend", [&session](const Params& p) {
    rpc::requireParamCount("AddFriend", p, 1);
    return session.AddFriend(text(p[0], "jid"));
  });
  dispatcher.add("GetConnectionStatus", [&session](const Params& p) {
    rpc::requireParamCount("GetConnectionStatus", p, 0);
    return session.GetConnectionStatus();
  });
  dispatcher.add("setConFlag", [&session](const Params& p) {
    rpc::requireParamCount("setConFlag", p, 0);
    return session.setConFlag();
  });
  dispatcher.add("setUserName", [&session](const Params& p) {
    rpc::requireParamCount("setUserName", p, 1);
    return session.setUserName(text(p[0], "usrName"));
  });
}

JBotThread::JBotThread(std::string bindAddress, int port, std::string targetServer, int xmppPort)
    : bindAddress_(std::move(bindAddress)),
      port_(port),
      targetServer_(std::move(targetServer)),
      xmppPort_(xmppPort) {}

// The join keeps the members alive until run() has stopped using them, and destroying a joinable
// std::thread would end the process. joinable() is false when start() was never called.
JBotThread::~JBotThread() {
  stopJbot();
  if (thread_.joinable()) thread_.join();
}

// Call this once: assigning to thread_ while it is still joinable ends the process. The flag is
// never set back to 1, so a start after stopJbot() finishes without serving.
void JBotThread::start() {
  thread_ = std::thread([this] { run(); });
}

void JBotThread::stopJbot() {
  jbThreadFlag_ = 0;
  stop_.request_stop();
}

void JBotThread::run() {
  applog::Log log_App;
  while (jbThreadFlag_.load() != 0) {
    try {
      rpc::XmlRpcDispatcher dispatcher;
      rpc::HttpServer server(bindAddress_, port_,
                             [&dispatcher](const rpc::HttpRequest& r) { return dispatcher.handle(r); });
      // Declared after the server, so it is destroyed first: its stream closes while nothing can call.
      JabberSession session(targetServer_, xmppPort_, {}, stop_.get_token());
      toConsole(kBanner);
      toConsole(kGettingObject);
      toConsole(kBanner);
      addControlMethods(dispatcher, session);
      server.serve([this] { return jbThreadFlag_.load() == 0; });
    } catch (const std::exception& e) {
      // The port cannot be bound (or the server failed): the service runs without messaging.
      log_App.write(describe(e));
      log_App.write(kServerFailed);
      return;
    }
  }
}

}  // namespace domivo::service::messaging
