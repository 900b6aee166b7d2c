// The host's service dispatcher: runs the service entry on a service thread and turns signals into
// service controls, delivered to the registered control handler on the dispatcher's own thread (the
// main thread).
//
// Signals and controls: SIGTERM and SIGINT are the stop control; SIGHUP, SIGUSR1 and SIGUSR2 are other
// controls, which the service ignores. Controls are delivered only while the service reports
// kServiceRunning (the only state that accepts the stop control); a signal arriving in another state
// waits, and is dropped once the service has ended. States go to the service manager through
// notifyServiceManager().
#pragma once

namespace domivo::host {

inline constexpr int kServiceStopped = 1;
inline constexpr int kServiceStopPending = 3;
inline constexpr int kServiceRunning = 4;

inline constexpr int kControlStop = 1;
inline constexpr int kControlParamChange = 6;
inline constexpr int kControlUser1 = 128;
inline constexpr int kControlUser2 = 129;

using ServiceMainFunction = void (*)();
using ControlHandlerFunction = void (*)(int control);
struct StatusHandle;

// Blocks the control signals in the calling thread and every thread it starts afterwards, and ignores
// SIGPIPE (a peer closing a socket must not end the service). Call before any other thread exists.
// 0, or -1 with errno set.
int blockControlSignals();

// The control a signal stands for.
int controlForSignal(int signal);

// Runs serviceMain on a new service thread and delivers controls on the calling thread until
// serviceMain has returned. 0 once it has, or -1 with errno set when the dispatcher cannot start.
int startServiceCtrlDispatcher(ServiceMainFunction serviceMain);

// Registers the control handler; called by the service entry. The status handle, or nullptr with
// errno set when no dispatcher runs.
StatusHandle* registerServiceCtrlHandler(ControlHandlerFunction handler);

// Reports the service state. The state changes only when it could be reported: 0, or -1 with errno set.
int setServiceStatus(StatusHandle* handle, int state);

}  // namespace domivo::host
