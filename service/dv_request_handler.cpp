#include "service/dv_request_handler.h"

#include <iostream>

#include "base/errors.h"
#include "base/failure.h"
#include "base/mutex.h"
#include "base/stop_wait.h"
#include "conf/config.h"
#include "odb/store.h"
#include "records/setup/password_protection.h"
#include "rpc/xmlrpc_client.h"
#include "service/handler_table.h"

namespace domivo::service {
namespace {

// Application-log texts of the start-up and of the background threads.
constexpr const char* kMainCatch =
    "An Error Occured in the Constructor of DVRequestHandler With Main Try.. Catch";
constexpr const char* kInnerCatch =
    "An Error Occured in the Constructor of DVRequestHandler With Inner Try.. Catch";
constexpr const char* kBeforeInit = "Before Domivo Server Initialization ";
constexpr const char* kServerInitialized = "Server is Initialized ";
constexpr const char* kDetailsRead = "Calender details is accured from getRegisterdetails Method";
constexpr const char* kObjInitialized = "obj object is initlized to server.HTMLServerHandler";
constexpr const char* kAfterGetJabberHost = "After getJabberHost is Called";
constexpr const char* kAfterSetJabberName = "After setJabberName is Called";
constexpr const char* kThreadsStarted = "Thread Started after setJabberName is called";
constexpr const char* kConnectingOut = "Connecting.... jabber... ";
constexpr const char* kProcessorStarted = "Thread Started processor method";
constexpr const char* kProcessorGotSession = "Thread Started processor method got jabber session object";
constexpr const char* kProcessorExceptionOut = "Excpetion.... while ";
constexpr const char* kProcessorException = "Thread Started processor Exception";
constexpr const char* kPackStarted = "DB Pack started...";
constexpr const char* kPackDone = "DB has been packed successfully..  ";
constexpr const char* kPackException = "DVXmlRpc server ...Thread packing Exception...";
// After the start-up lines of a fresh installation, so that an installer reading them knows the service
// runs: the port goes between the two parts.
constexpr const char* kFreshServingStart =
    "info : DVRequestHandler ; serving ; the service is serving on port ";
constexpr const char* kFreshServingEnd =
    " ; a fresh installation (no registration is stored): the errors above, and \"KeyError ==> Family\" "
    "until the household is set up, are expected";

// After a request whose changes could not be written (the store's failure line comes first): the
// handler and method go between the two parts. The request is answered with nothing.
constexpr const char* kNotStoredStart = "error :  class  DVRequestHandler ; method  requestHandler ; ";
constexpr const char* kNotStoredEnd = " ; its changes could not be stored and are undone";

// What getregisterdetails answers when no registration is stored.
constexpr const char* kNoRegistration = "null";

constexpr const char* kRegistrationPath = "/domivo/servlet/XMLRPCServlet";
constexpr const char* kGetJabberHost = "KEPServerHandler.getJabberHost";
constexpr const char* kMessagingHandlerName = "handler.JBotHandler";

Error importError(const std::string& name) { return Error("ImportError", "No module named " + name); }

bool isNoRegistration(const Value& details) {
  return details.isString() && details.asString() == kNoRegistration;
}

}  // namespace

DVRequestHandler::DVRequestHandler(DVRequestHandlerTimings timings) : timings_(timings) {
  bool exchangeTried = false;
  guarded(appLogSink(), kMainCatch, [&] {
    conf::load(conf::configFilePath());
    exchangeTried = true;
    return Value();
  });
  // Before anything reads the store, so that a store that cannot be used is told once, by the service
  // (storeProblem()), and not by every start-up step that fails on it.
  try {
    MutexLock lock(odb::storeMutex());
    odb::checkServiceStore();
  } catch (const std::exception& e) {
    storeProblem_ = describe(e);
    storeError_ = std::current_exception();
    return;
  }
  backups_ = std::make_unique<odb::BackupWorker>(std::vector<std::string>{records::keyFilePath()});
  if (exchangeTried) {
    // The exchange reads the stored registration itself.
    guarded(appLogSink(), kMainCatch, [&] {
      registrationExchange();
      return Value();
    });
  }
  // Without a (complete) configuration file no exchange is tried; the store still tells a fresh
  // installation.
  if (!exchangeTried) {
    try {
      freshInstallation_ = isNoRegistration(storedRegistration());
    } catch (const std::exception&) {
      // A store that cannot be read fails the first request with its own lines; nothing to add here.
    }
  }
}

Value DVRequestHandler::storedRegistration() {
  MutexLock lock(odb::storeMutex());
  return calendarServices().getregisterdetails(Value::newList());
}

void DVRequestHandler::serving(int port) {
  if (!freshInstallation_ || servingNoted_) return;
  servingNoted_ = true;
  log_App.write(kFreshServingStart + std::to_string(port) + kFreshServingEnd);
}

FailureSink DVRequestHandler::appLogSink() {
  return [this](const std::string& line) { log_App.write(line); };
}

DVRequestHandler::~DVRequestHandler() {
  // Each jthread's destructor requests its stop and joins it; both are asked before either is waited
  // for.
  for (std::jthread& t : threads_) t.request_stop();
}

void DVRequestHandler::registrationExchange() {
  log_App.write(kBeforeInit);
  const std::string serverUrl = conf::current().registrationServerUrl;
  rpc::XmlRpcClient server(serverUrl + kRegistrationPath, timings_.registrationTimeout);
  log_App.write(kServerInitialized);

  handler::calendar::CalendarServices& calendar = calendarServices();
  const Value details = storedRegistration();
  freshInstallation_ = isNoRegistration(details);
  log_App.write(kDetailsRead);
  log_App.write(kObjInitialized);

  guarded(appLogSink(), kInnerCatch, [&] {
    // getregisterdetails answers "null" with nothing stored, and nothing when it failed.
    if (!details.isList() || details.asList()->size() != 5) {
      throw RuntimeError("no registration is stored");
    }
    // An empty address means "not configured": fail as an unreachable server would.
    if (serverUrl.empty()) throw IOError("the registration server address is not configured");
    // The network call runs without the store lock.
    Value host = server.call(kGetJabberHost, details.asList()->items());
    log_App.write(kAfterGetJabberHost);
    log_App.write(host.str());

    calendar.setJabberName(Value::newList({host}));
    log_App.write(kAfterSetJabberName);

    threads_.emplace_back([this](std::stop_token stop) { processor(stop); });
    threads_.emplace_back([this](std::stop_token stop) { packProcess(stop); });
    log_App.write(kThreadsStarted);
    return Value();
  });
}

handler::Handler& DVRequestHandler::importModule(const std::string& moduleName) {
  handler::Handler* found = findHandler(moduleName);
  if (found == nullptr) throw importError(moduleName);
  return *found;
}

Value DVRequestHandler::requestHandler(const Value& objName, const Value& methodName, const Value& arg) {
  if (!objName.isString()) throw importError(objName.str());
  handler::Handler& handler = importModule(objName.asString());
  // A method name that is not text names no operation.
  if (!methodName.isString()) return Value();
  // The request's commits are one, made before the answer: a request stored only in part, or an answer
  // of success for a change that is not on disk, cannot happen. A fault's changes are stored too, as
  // the commits before it would have been (the scope finishes when it goes).
  odb::WriteScope writes;
  Value response = handler.processRequest(methodName.asString(), arg);
  std::string failure;
  if (!writes.finish(&failure)) {
    response = Value();
    // The application log is often on the full disk too: its failure must not turn the answer into a
    // fault.
    try {
      log_App.write(failure);
      log_App.write(kNotStoredStart + objName.asString() + " " + methodName.asString() + kNotStoredEnd);
    } catch (const std::exception&) {
      // Nowhere left to write them.
    }
  }
  return response;
}

void DVRequestHandler::processor(std::stop_token stop) {
  while (waitUnlessStopped(stop, timings_.processorDelay)) {
    try {
      std::cout << kConnectingOut << std::endl;
      log_App.write(kProcessorStarted);
      // Like every handler call, under the store lock. getJBSession only reads the account and queues
      // the Connect for the messaging handler's own worker: nothing here waits on the network or on
      // another thread while the lock is held.
      MutexLock lock(odb::storeMutex());
      importModule(kMessagingHandlerName).processRequest("getJBSession", Value::newList());
      log_App.write(kProcessorGotSession);
      return;
    } catch (const std::exception& e) {
      std::cout << kProcessorExceptionOut << std::endl;
      log_App.write(describe(e));
      log_App.write(kProcessorException);
    }
  }
}

void DVRequestHandler::packProcess(std::stop_token stop) {
  for (;;) {
    try {
      log_App.write(kPackStarted);
      {
        // Held for the whole pack: requests wait for it, as they would for a long request.
        MutexLock lock(odb::storeMutex());
        calendarServices().pack(Value::newList());
      }
      log_App.write(kPackDone);
      if (!waitUnlessStopped(stop, timings_.packInterval)) return;
    } catch (const std::exception& e) {
      log_App.write(describe(e));
      log_App.write(kPackException);
      // The next attempt follows at once; a short pause keeps a persistent fault from spinning.
      if (!waitUnlessStopped(stop, std::chrono::seconds(1))) return;
    }
  }
}

}  // namespace domivo::service
