// Units of the host's test executables: service classes that write what happens to them, one line at
// a time, to a trace file named by their first Initialize argument.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

#include "base/bundled_files.h"
#include "base/errors.h"
#include "base/service_object.h"

namespace domivo {
namespace {

// Waiting runs last until Stop, a quick run ends at once, and the other two modes throw from the
// method they name. With kFailingStop, Run waits just as it does with kWaiting.
enum class Mode { kWaiting, kQuick, kFailingRun, kFailingStop };

class TestService : public ServiceObject {
 public:
  explicit TestService(Mode mode) : mode_(mode) {}

  void Initialize(const std::vector<std::string>& args) override {
    if (args.empty()) throw TypeError("Initialize() takes at least 1 argument (0 given)");
    tracePath_ = args[0];
    std::string line = "Initialize";
    for (const auto& arg : args) line += " " + arg;
    trace(line);
    trace("bundled: " + runtime::bundledFile("prefs.probe.txt").value_or("none"));
  }

  void Run() override {
    trace("Run");
    if (mode_ == Mode::kFailingRun) {
      try {
        throw IOError("cannot open the store");
      } catch (...) {
        // Thrown inside the handler, so the IOError travels along as the nested exception.
        // runEnded_ stays false on this path.
        std::throw_with_nested(RuntimeError("the service cannot start"));
      }
    }
    if (mode_ != Mode::kQuick) {
      std::unique_lock<std::mutex> lock(mu_);
      // The predicate also covers a Stop that came before Run: the flag is already set and the
      // wait returns at once.
      cv_.wait(lock, [this] { return stopRequested_; });
    }
    trace("Run ending");
    std::lock_guard<std::mutex> lock(mu_);
    runEnded_ = true;
    cv_.notify_all();
  }

  void Stop() override {
    trace("Stop");
    // Thrown before stopRequested_ is set, so a Run blocked in this mode goes on waiting.
    if (mode_ == Mode::kFailingStop) throw ValueError("Stop refused");
    std::unique_lock<std::mutex> lock(mu_);
    stopRequested_ = true;
    cv_.notify_all();
    // Holds Stop back until Run has written its last line, so "Run ending" precedes "Stop returns"
    // in the trace.
    cv_.wait(lock, [this] { return runEnded_; });
    lock.unlock();
    trace("Stop returns");
  }

 private:
  void trace(const std::string& line) {
    std::lock_guard<std::mutex> lock(traceMu_);
    // Opened and closed for each line, so no finished line stays in a process buffer. If the file
    // cannot be opened, the line is dropped.
    if (std::FILE* f = std::fopen(tracePath_.c_str(), "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }

  const Mode mode_;
  std::string tracePath_;  // constant after Initialize
  std::mutex traceMu_;     // serialises trace lines
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopRequested_ = false;  // guarded by mu_
  bool runEnded_ = false;       // guarded by mu_
};

ServiceClassFactory make(Mode mode) {
  return [mode] { return std::make_unique<TestService>(mode); };
}

}  // namespace

std::vector<NativeUnit> nativeUnits() {
  return {NativeUnit{"TestService",
                     {{"Waiting", make(Mode::kWaiting)},
                      {"Quick", make(Mode::kQuick)},
                      {"FailingRun", make(Mode::kFailingRun)},
                      {"FailingStop", make(Mode::kFailingStop)},
                      {"FailingConstructor", []() -> std::unique_ptr<ServiceObject> {
                         // Thrown by the factory itself, so the failure comes before any service
                         // object exists.
                         throw std::runtime_error("no resources");
                       }}}}};
}

}  // namespace domivo
