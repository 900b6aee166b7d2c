// Service control: drives the service object named on the command line through Initialize, Run and
// Stop under the host's dispatcher.
//
// Threads: the main thread runs RunServiceClass, then blocks in the dispatcher, which calls
// ServiceControlHandler (and so StopService) on it. The service thread runs ServiceMain. The runtime
// lock: the main thread takes it when thread support is switched on and keeps it, with the main thread
// state, while it is blocked in the dispatcher; ServiceMain calls Run under that state and releases
// the lock afterwards; StopService takes the lock with a thread state of its own for the Stop call;
// the main thread takes the lock back with its state once the dispatcher has returned.
//
// A stop: STOP_PENDING -> control event created -> Stop runs on the main thread while Run ends on the
// service thread -> ServiceMain waits on the control event -> Stop returns -> STOPPED -> the control
// event is set -> ServiceMain returns -> the dispatcher returns.
#pragma once

namespace domivo::host {

// The whole command line: the executable, <ModuleName> <ClassName>, then the arguments for Initialize.
// 0 after the service has ended cleanly; -1 on a failure (already reported), including a failing Run.
int RunServiceClass(int argc, char** argv);

// The service entry the dispatcher runs on the service thread.
void ServiceMain();
// Controls from the dispatcher: kControlStop runs StopService; every other control is ignored.
void ServiceControlHandler(int control);
// The stop sequence, on the thread that received the stop control.
void StopService();
// Reports the service state: 0, or -1 when it could not be reported (not reported further).
int SetServiceState(int state);

}  // namespace domivo::host
