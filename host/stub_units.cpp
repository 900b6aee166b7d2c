// Stand-in for the service layer's units while it is not part of the build: a "Listener" that says
// it runs and waits for Stop.
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "base/service_object.h"

namespace domivo {
namespace {

class StubListener : public ServiceObject {
 public:
  void Initialize(const std::vector<std::string>& args) override {
    std::printf("Listener: initialized with %zu argument(s)\n", args.size());
    std::fflush(stdout);
  }
  void Run() override {
    std::printf("Listener: running\n");
    std::fflush(stdout);
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return stopRequested_; });
    runEnded_ = true;
    cv_.notify_all();
    std::printf("Main: ending\n");
    std::fflush(stdout);
  }
  void Stop() override {
    std::unique_lock<std::mutex> lock(mu_);
    stopRequested_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return runEnded_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopRequested_ = false;  // guarded by mu_
  bool runEnded_ = false;       // guarded by mu_
};

}  // namespace

std::vector<NativeUnit> nativeUnits() {
  return {NativeUnit{"Listener", {{"Listener", [] { return std::make_unique<StubListener>(); }}}}};
}

}  // namespace domivo
