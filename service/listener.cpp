#include "service/listener.h"

#include <exception>
#include <fstream>
#include <memory>

#include "base/clock.h"
#include "base/errors.h"
#include "base/mutex.h"
#include "conf/config.h"
#include "odb/store.h"
#include "records/records.h"
#include "rpc/http_gzip.h"
#include "rpc/xmlrpc_server.h"
#include "service/dav/dav_routes.h"
#include "service/dv_request_handler.h"
#include "service/feed_get.h"
#include "service/mail/mail_senders.h"
#include "service/messaging/jbot_thread.h"
#include "service/picture_get.h"
#include "service/reminder_scheduler.h"
#include "service/web/allowed_clients.h"
#include "service/web/app_files.h"
#include "service/web/own_site.h"

namespace domivo::service {
namespace {

constexpr const char* kInitializing = "Main: initializing....";
constexpr const char* kInitializeFailed = "inside Initialise";
constexpr const char* kRunning = "Main: running......";
constexpr const char* kEnding = "Main: ending";
constexpr const char* kRunFailed = "Run";
// Followed by the store's failure; the service then ends as failed instead of serving.
constexpr const char* kStoreUnusable = "Main: the object store cannot be used, the service ends: ";
// Failure reports, appended in the working directory.
constexpr const char* kInitializeTraceFile = "ServiceLog.txt";
constexpr const char* kRunTraceFile = "ServiceLog1.txt";

// All interfaces.
constexpr const char* kBindAddress = "0.0.0.0";

// Appends a report of the failure to file. A failure to write it is ignored: the service log already
// carries the error.
void appendTrace(const char* file, const char* where, const std::exception& e) {
  std::ofstream out(file, std::ios::app);
  out << clock::ctimeText(clock::now()) << " Traceback: Listener." << where << "\n  " << describe(e) << "\n";
}

// The messaging server's client port; its usual port when the setting is not a port number.
int messagingClientPort(const conf::Config& config) {
  constexpr int kUsualPort = 5222;
  try {
    int port = std::stoi(config.jabberServerPort);
    return port > 0 && port < 65536 ? port : kUsualPort;
  } catch (const std::exception&) {
    return kUsualPort;
  }
}

}  // namespace

rpc::HttpServer::Handler requestServerHandler(DVRequestHandler& dispatch) {
  auto xmlrpc = std::make_shared<rpc::XmlRpcDispatcher>();
  xmlrpc->add("requestHandler", [&dispatch](const std::vector<Value>& params) {
    odb::storeMutex().AssertHeld();  // held by the caller of handle(), below
    rpc::requireParamCount("requestHandler", params, 3);
    return dispatch.requestHandler(params[0], params[1], params[2]);
  });
  auto dav = std::make_shared<dav::DavRoutes>(
      [&dispatch](const Value& objName, const Value& methodName, const Value& args) {
        odb::storeMutex().AssertHeld();  // held by the sync route for its whole answer
        return dispatch.requestHandler(objName, methodName, args);
      });
  return [xmlrpc, dav](const rpc::HttpRequest& request) {
    // The sync routes first: they own their paths whatever the method, and PROPFIND on "/".
    if (auto synced = dav->serve(request)) return std::move(*synced);
    if (request.method == "POST") {
      if (auto upload = web::serveUpload(request)) return std::move(*upload);
    }
    if (request.method != "GET") {
      // Under /app/ only the upload's POST and GET are served; anything else there is refused rather
      // than read as XML-RPC.
      if (auto refused = web::serveAppFile(request)) return std::move(*refused);
      // Held from the call to the end of the answer's encoding: the answer may be a stored list or
      // map itself, which another thread holding the lock could change while it is written.
      rpc::HttpReply reply;
      {
        MutexLock lock(odb::storeMutex());
        reply = xmlrpc->handle(request);
      }
      // Outside the lock: compressing a month of entries takes milliseconds no other request waits for.
      rpc::gzipIfAccepted(request, reply);
      return reply;
    }
    if (auto feed = serveFeed(request)) return std::move(*feed);
    if (auto file = web::serveAppFile(request)) return std::move(*file);
    PictureReply picture = servePicture(request.target, conf::current());
    rpc::HttpReply reply;
    reply.status = picture.status;
    if (picture.status == 200) {
      reply.raw = true;
      reply.body = std::move(picture.raw);
      reply.rest = std::move(picture.file);
    }
    return reply;
  };
}

void Listener::Initialize(const std::vector<std::string>& args) {
  // The one argument is the service log's path. Another count is the caller's error: it goes to the
  // host, which reports it and ends the process, before anything is started.
  if (args.size() != 1) {
    throw TypeError("Initialize() takes exactly 1 argument (" + std::to_string(args.size()) + " given)");
  }
  try {
    StartLogging(args[0]);
    Log(kInitializing);
  } catch (const std::exception& e) {
    // Without a logger these lines cannot be written; the error then goes to the host.
    if (logger() == nullptr) throw;
    Log(kInitializeFailed);
    Log(describe(e));
    appendTrace(kInitializeTraceFile, "Initialize", e);
  }
}

void Listener::Run() {
  // A request handler that cannot be built is not a failure of serving: it goes to the host, which
  // reports it and ends the process as failed.
  std::exception_ptr notLoaded;
  std::exception_ptr storeUnusable;
  try {
    Log(kRunning);
    records::registerRecordClasses();
    std::unique_ptr<DVRequestHandler> dispatch;
    try {
      dispatch = std::make_unique<DVRequestHandler>();
    } catch (...) {
      // Its constructor logs its own failures; only the application log's opening escapes it.
      notLoaded = std::current_exception();
    }
    if (dispatch && !dispatch->storeProblem().empty()) {
      // Serving would answer false to every change while the service looks healthy: say it once and
      // end as failed.
      Log(kStoreUnusable + dispatch->storeProblem());
      storeUnusable = dispatch->storeError();
      dispatch.reset();
    }
    if (dispatch) {
      const conf::Config config = conf::current();
      // The messaging control thread, started once the request server is bound. Declared first so
      // that it ends after the request server has closed: a relay in flight then fails at once
      // instead of waiting for an answer that cannot come. Its end closes the session's stream.
      messaging::JBotThread jbot(config.jbotsvrBind, config.jbotsvrPort, config.httpsrvUrl,
                                 messagingClientPort(config));
      rpc::HttpServer server(kBindAddress, config.httpsrvPort, requestServerHandler(*dispatch));
      server.admitOnly(web::allowedClientsFilter(config));
      server.admitRequests(web::ownSiteFilter(config));
      // One sender from the start, so that change notices leave without a client's "startThread";
      // further calls add senders up to the cap.
      mail::mailSenders().startThread();
      // Reminders and digests at their moments; stopped before the senders it posts to.
      auto reminders = std::make_unique<ReminderScheduler>(mail::mailSenders());
      jbot.start();
      dispatch->serving(config.httpsrvPort);
      server.serve([this] { return stopRequested(); });
      reminders.reset();
      // The senders are stopped and joined here, while everything they use is alive: the host ends
      // the process without static destructors once Run has returned.
      mail::mailSenders().stop();
      Log(kEnding);
    }
  } catch (const std::exception& e) {
    Log(kRunFailed);
    Log(describe(e));
    appendTrace(kRunTraceFile, "Run", e);
  }
  // Also after a failure, so that its lines reach the service log before the process ends.
  StopLoggerAndWait();
  stopEvent().Set();
  if (notLoaded) std::rethrow_exception(notLoaded);
  if (storeUnusable) std::rethrow_exception(storeUnusable);
}

}  // namespace domivo::service
