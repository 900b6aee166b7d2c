// domivo_dev: runs a service class of this build in the foreground, for development and tests.
//
//   domivo_dev UNIT CLASS [ARGS...]      e.g. domivo_dev Listener Listener service.log
//
// Initialize(ARGS) on the main thread, Run on a service thread; SIGTERM or SIGINT calls Stop. Exits 0
// once Run has ended, 1 when the unit or class is unknown or Initialize fails.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/service_object.h"

namespace {

std::unique_ptr<domivo::ServiceObject> createServiceObject(const std::string& unit, const std::string& cls) {
  for (const domivo::NativeUnit& candidate : domivo::nativeUnits()) {
    if (candidate.name != unit) continue;
    auto it = candidate.classes.find(cls);
    if (it != candidate.classes.end()) return it->second();
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s UNIT CLASS [ARGS...]\n", argv[0]);
    return 1;
  }
  auto service = createServiceObject(argv[1], argv[2]);
  if (!service) {
    std::fprintf(stderr, "%s: no service class %s in unit %s\n", argv[0], argv[2], argv[1]);
    return 1;
  }

  // The stop signals are taken only by the main thread's sigtimedwait: block them before any thread
  // exists so every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    service->Initialize(std::vector<std::string>(argv + 3, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: Initialize failed: %s\n", argv[0], domivo::describe(e).c_str());
    return 1;
  }

  std::atomic<bool> runEnded{false};
  std::thread serviceThread([&] {
    try {
      service->Run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: Run failed: %s\n", argv[0], domivo::describe(e).c_str());
    }
    runEnded = true;
  });

  const timespec poll{0, 200 * 1000 * 1000};
  while (!runEnded) {
    if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) {
      service->Stop();
      break;
    }
  }
  serviceThread.join();
  return 0;
}
