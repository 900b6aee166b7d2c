#include "host/dispatcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <system_error>
#include <thread>

#include "host/notify.h"

namespace domivo::host {

struct StatusHandle {
  // Constant while the dispatcher runs.
  int wakeFd = -1;    // eventfd: a state change or the end of the service entry
  int signalFd = -1;  // signalfd of the control signals
  // Have their own synchronization (atomics): written by the service thread or the handler, read by the
  // dispatcher loop.
  std::atomic<ControlHandlerFunction> handler{nullptr};
  std::atomic<int> state{0};
  std::atomic<bool> serviceEnded{false};
  std::atomic<bool> running{false};
};

namespace {

StatusHandle gDispatcher;

sigset_t controlSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&set, s);
  return set;
}

void wake(int fd) {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

const char* notificationFor(int state) {
  switch (state) {
    case kServiceRunning:
      return "READY=1\nSTATUS=Running";
    case kServiceStopPending:
      return "STOPPING=1\nSTATUS=Stopping";
    case kServiceStopped:
      return "STATUS=Stopped";
    default:
      return nullptr;
  }
}

// REQUIRES: called on the dispatcher's thread only.
void deliverControls(StatusHandle& d) {
  while (!d.serviceEnded.load()) {
    pollfd fds[2] = {{d.wakeFd, POLLIN, 0}, {d.signalFd, POLLIN, 0}};
    // Outside the running state the signal descriptor is left out, so a blocked signal stays
    // pending in the kernel. Example: SIGTERM during start-up leaves count at 1; reporting state 4
    // wakes the poll, count becomes 2 and the handler gets control 1.
    const nfds_t count = d.state.load() == kServiceRunning ? 2 : 1;
    if (::poll(fds, count, -1) < 0) continue;  // EINTR; nothing else can fail with valid descriptors
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t counter;
      // Reading resets the eventfd counter to zero; otherwise poll() would return at once on every
      // pass. Several wake-ups may merge into one, which is enough because the loop rereads the
      // state.
      [[maybe_unused]] ssize_t n = ::read(d.wakeFd, &counter, sizeof counter);
    }
    if (count == 2 && (fds[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (::read(d.signalFd, &info, sizeof info) != sizeof info) continue;
      ControlHandlerFunction handler = d.handler.load();
      if (handler != nullptr) handler(controlForSignal(static_cast<int>(info.ssi_signo)));
    }
  }
}

}  // namespace

int blockControlSignals() {
  const sigset_t set = controlSignals();
  const int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) return -1;
  // A file-size limit reached by the store or a log makes that write fail (EFBIG), which the store
  // answers as a failed commit, instead of ending the process in the middle of serving.
  if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return -1;
  return 0;
}

int controlForSignal(int signal) {
  switch (signal) {
    case SIGTERM:
    case SIGINT:
      return kControlStop;
    case SIGHUP:
      return kControlParamChange;
    case SIGUSR1:
      return kControlUser1;
    case SIGUSR2:
      return kControlUser2;
    default:
      return 0;
  }
}

int startServiceCtrlDispatcher(ServiceMainFunction serviceMain) {
  StatusHandle& d = gDispatcher;
  if (d.running.load()) {
    errno = EBUSY;
    return -1;
  }
  const sigset_t set = controlSignals();
  d.signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (d.signalFd < 0) return -1;
  d.wakeFd = ::eventfd(0, EFD_CLOEXEC);
  if (d.wakeFd < 0) {
    const int e = errno;
    ::close(d.signalFd);
    errno = e;
    return -1;
  }
  d.serviceEnded.store(false);
  // Set before the thread starts, since the service entry may register its handler immediately and
  // that call requires running.
  d.running.store(true);
  std::thread serviceThread;
  try {
    serviceThread = std::thread([serviceMain] {
      serviceMain();
      // The flag is stored before the wake-up; in reverse order the loop could consume the
      // wake-up, still see false and sleep forever.
      gDispatcher.serviceEnded.store(true);
      wake(gDispatcher.wakeFd);
    });
  } catch (const std::system_error& e) {
    d.running.store(false);
    ::close(d.signalFd);
    ::close(d.wakeFd);
    errno = e.code().value();
    return -1;
  }
  deliverControls(d);
  // The loop may see serviceEnded before the thread has written its wake-up, so the join must
  // precede closing wakeFd.
  serviceThread.join();
  d.running.store(false);
  d.handler.store(nullptr);
  ::close(d.signalFd);
  ::close(d.wakeFd);
  d.signalFd = d.wakeFd = -1;
  return 0;
}

StatusHandle* registerServiceCtrlHandler(ControlHandlerFunction handler) {
  if (!gDispatcher.running.load()) {
    errno = ESRCH;
    return nullptr;
  }
  gDispatcher.handler.store(handler);
  return &gDispatcher;
}

int setServiceStatus(StatusHandle* handle, int state) {
  const char* text = notificationFor(state);
  if (handle == nullptr || text == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (notifyServiceManager(text) != 0) return -1;
  handle->state.store(state);
  wake(handle->wakeFd);
  return 0;
}

}  // namespace domivo::host
