#include "host/service_control.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/dispatcher.h"
#include "host/report.h"
#include "host/runtime.h"

namespace domivo::host {
namespace {

// A manual-reset event, initially not signalled.
class ControlEvent {
 public:
  void set() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      signalled_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return signalled_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool signalled_ = false;  // guarded by mu_
};

// The bridge's process-wide state. Set once, never freed before the process ends: threads of the
// service may still run while the process exits.
struct Bridge {
  // Set by RunServiceClass before the dispatcher starts; constant while it runs.
  runtime::InstancePtr service;
  runtime::MethodPtr run;
  runtime::MethodPtr stop;
  runtime::Interpreter* interpreter = nullptr;
  runtime::ThreadState* mainState = nullptr;
  // Set by ServiceMain before any control can be delivered (controls wait for kServiceRunning).
  StatusHandle* status = nullptr;

  std::mutex mu;
  std::shared_ptr<ControlEvent> controlEvent;  // guarded by mu; exists once a stop was requested
  bool failed = false;                         // guarded by mu; the service ended by a failure
};

Bridge& bridge() {
  static Bridge* const b = new Bridge;
  return *b;
}

void markFailed() {
  std::lock_guard<std::mutex> lock(bridge().mu);
  bridge().failed = true;
}

std::shared_ptr<ControlEvent> controlEvent() {
  std::lock_guard<std::mutex> lock(bridge().mu);
  return bridge().controlEvent;
}

}  // namespace

int RunServiceClass(int argc, char** argv) {
  Bridge& b = bridge();
  if (argc < 3) return ReportError("Wrong number of parameters: need <ModuleName> <ClassName>");

  // The control signals are blocked before the service object can start threads of its own, so that
  // they reach the dispatcher only, and only once it runs.
  if (blockControlSignals() != 0) return ReportWin32Error("Cannot block control signals.");
  runtime::initThreads();
  runtime::ThreadState* state = runtime::threadStateSwap(nullptr);
  if (state == nullptr) return ReportError("Cannot set up interpreter state.");
  b.mainState = state;
  b.interpreter = runtime::interpreterOf(state);
  runtime::threadStateSwap(state);

  runtime::ModulePtr module = runtime::importModule(argv[1]);
  if (!module) return ReportRuntimeException("Cannot import module.");
  b.service = runtime::callModuleAttribute(module, argv[2]);
  module.reset();
  if (!b.service) return ReportRuntimeException("Cannot create instance of class.");

  runtime::MethodPtr initialize = runtime::getMethod(b.service, "Initialize");
  if (!initialize) return ReportRuntimeException("No method 'Initialize'.");
  b.run = runtime::getMethod(b.service, "Run");
  if (!b.run) return ReportRuntimeException("No method 'Run'.");
  b.stop = runtime::getMethod(b.service, "Stop");
  if (!b.stop) return ReportRuntimeException("No method 'Stop'.");

  std::vector<std::string> args;
  try {
    args.reserve(static_cast<size_t>(argc - 3));
  } catch (const std::bad_alloc&) {
    runtime::setErrorFromException(std::current_exception(), "arguments");
    return ReportRuntimeException("Cannot create arguments tuple.");
  }
  for (int i = 3; i < argc; ++i) {
    try {
      args.emplace_back(argv[i]);
    } catch (const std::bad_alloc&) {
      runtime::setErrorFromException(std::current_exception(), "arguments");
      return ReportRuntimeException("Cannot create argument.");
    }
  }
  const bool initialized = runtime::callMethod(initialize, args);
  initialize.reset();
  if (!initialized) return ReportRuntimeException("Exception calling Initialize method.");

  if (startServiceCtrlDispatcher(ServiceMain) != 0) {
    return ReportWin32Error("Cannot start service control dispatcher.");
  }

  runtime::acquireThread(b.mainState);
  b.run.reset();
  b.stop.reset();
  b.service.reset();
  std::lock_guard<std::mutex> lock(b.mu);
  return b.failed ? -1 : 0;
}

void ServiceMain() {
  Bridge& b = bridge();
  b.status = registerServiceCtrlHandler(ServiceControlHandler);
  if (b.status == nullptr) {
    ReportWin32Error("Cannot register service control handler.");
    markFailed();
    runtime::saveThread();  // the main thread takes the lock back once the dispatcher returns
    return;
  }
  if (SetServiceState(kServiceRunning) != 0) {
    markFailed();
    runtime::saveThread();
    return;
  }

  // Run under the main thread's state and the lock the main thread holds while it waits.
  if (!runtime::callMethod(b.run, {})) {
    ReportRuntimeException("Exception calling Run method.");
    markFailed();
  }
  runtime::saveThread();

  std::shared_ptr<ControlEvent> event = controlEvent();
  if (!event) {
    // Run ended without a stop request.
    if (SetServiceState(kServiceStopped) != 0) markFailed();
    return;
  }
  event->wait();
}

void ServiceControlHandler(int control) {
  if (control == kControlStop) StopService();
}

void StopService() {
  Bridge& b = bridge();
  if (SetServiceState(kServiceStopPending) != 0) return;

  std::shared_ptr<ControlEvent> event;
  try {
    event = std::make_shared<ControlEvent>();
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    ReportWin32Error("Cannot create control event.");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(b.mu);
    b.controlEvent = event;
  }

  runtime::ThreadState* state = runtime::threadStateNew(b.interpreter);
  if (state == nullptr) {
    // No runtime lock is held here and no runtime error is pending, so this is a plain report.
    ReportError("Cannot create new thread state.");
    return;
  }
  runtime::acquireThread(state);
  const bool stopped = runtime::callMethod(b.stop, {});
  if (!stopped) ReportRuntimeException("Exception calling Stop method.");
  runtime::threadStateClear(state);
  runtime::releaseThread(state);
  runtime::threadStateDelete(state);

  if (!stopped) {
    // The service stays STOP_PENDING and cannot be stopped another way: end the process as failed
    // instead of waiting for a Run that may never return.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  if (SetServiceState(kServiceStopped) != 0) markFailed();
  // Set even when STOPPED could not be reported: the stop sequence is done with the runtime, and
  // ServiceMain must not wait forever.
  event->set();
}

int SetServiceState(int state) { return setServiceStatus(bridge().status, state); }

}  // namespace domivo::host
