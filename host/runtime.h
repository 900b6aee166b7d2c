// The host's runtime layer: the small runtime in which the service object lives.
//
// It offers what the service host needs and nothing more:
//   - set-up: flags, program name, initialise / finalise, the values "path" and "executable";
//   - units: import by full dotted name. Native units linked into the executable come from
//     domivo::nativeUnits() ("Listener" first); packaged units are the bundled files of the module
//     table (base/bundled_files.h). A native unit's classes create service objects whose attributes
//     "Initialize", "Run" and "Stop" are bound methods;
//   - errors: a failing runtime call returns null/false and leaves a pending error on the current
//     thread state (type, value and a trace naming where it happened and the chain of causes), which
//     the caller fetches or clears;
//   - threads: thread states and the one runtime lock.
//
// Lock discipline. After initThreads() every runtime call is made holding the runtime lock with a
// current thread state. The lock is not owned by an OS thread: a state holding it may be used by
// another thread (the service thread runs Run under the main thread's state while the main thread
// waits), and the lock may be released by that other thread. Calling a service object's method
// releases the lock while the native method body runs and takes it back afterwards, so that Stop can
// run on another thread while Run is in progress.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/service_object.h"

namespace domivo::runtime {

// ---- objects ----

class Object {
 public:
  virtual ~Object() = default;
  // The object's text. May throw: a caller that reports must cope with that.
  virtual std::string str() const = 0;
};
using ObjectPtr = std::shared_ptr<const Object>;

// A text object.
ObjectPtr makeText(std::string text);

// Where an error happened: the calls it passed through, outermost first, and the errors that caused
// it, nearest first, each "Kind: text".
class Trace : public Object {
 public:
  Trace(std::vector<std::string> frames, std::vector<std::string> causes)
      : frames_(std::move(frames)), causes_(std::move(causes)) {}
  const std::vector<std::string>& frames() const { return frames_; }
  const std::vector<std::string>& causes() const { return causes_; }
  std::string str() const override;

 private:
  std::vector<std::string> frames_;
  std::vector<std::string> causes_;
};

// ---- errors (REQUIRES: the runtime lock held with a current thread state) ----

struct ErrorState {
  ObjectPtr type;
  ObjectPtr value;
  ObjectPtr trace;
};

void setError(ObjectPtr type, ObjectPtr value, ObjectPtr trace = nullptr);
// Sets the pending error from a C++ exception caught while running `where`; nested exceptions
// (std::throw_with_nested) become the chain of causes.
void setErrorFromException(const std::exception_ptr& error, const std::string& where);
bool errorOccurred();
// Takes the pending error out of the current thread state (every part null when none is pending).
ErrorState fetchError();
void clearError();

// The formatted report of an error as consecutive lines, each ending in a line feed:
//   "Traceback (most recent call last):\n", "  in <frame>\n"..., "<type>: <value>\n",
//   "Caused by <cause>\n"...
// A missing part is shown as "None". Answers nothing, with an error pending, when a part's text
// cannot be made.
std::optional<std::vector<std::string>> formatException(const ObjectPtr& type, const ObjectPtr& value,
                                                        const ObjectPtr& trace);

// ---- set-up (main thread, before any other thread exists) ----

struct Flags {
  int frozen = 0;  // quiet start-up without a separate runtime installation
  int noSite = 0;  // initialize() does not import the "site" unit by itself
};
Flags& flags();
void setProgramName(const char* name);
const char* programName();
// Creates the interpreter and the main thread state, which becomes current.
void initialize();
bool isInitialized();
// Drops the runtime's units and states. REQUIRES: the runtime lock held (when threads were switched
// on) with the main thread state current.
void finalize();

// The unit search path ("path") and the executable path ("executable"). Return 0, or -1 with an
// error pending.
int setSysPath(std::vector<std::string> path);
std::vector<std::string> sysPath();
int setSysExecutable(std::string path);
std::string sysExecutable();

// ---- units and service objects (REQUIRES: the runtime lock held with a current thread state) ----

class Module;
class Instance;
class Method;
using ModulePtr = std::shared_ptr<Module>;
using InstancePtr = std::shared_ptr<Instance>;
using MethodPtr = std::shared_ptr<Method>;

// The unit with this full dotted name, or null with an ImportError pending.
ModulePtr importModule(const std::string& name);
// Calls the unit's attribute `className` without arguments, creating a service object; null with an
// error pending when the unit has no such class or the constructor fails.
InstancePtr callModuleAttribute(const ModulePtr& module, const std::string& className);
// The object's bound method ("Initialize", "Run", "Stop"), or null with an AttributeError pending.
MethodPtr getMethod(const InstancePtr& instance, const std::string& name);
// Calls the method with these arguments; false with the error pending when it fails. The runtime lock
// is released while the method body runs and taken back before returning.
bool callMethod(const MethodPtr& method, const std::vector<std::string>& args);

// ---- thread states and the runtime lock ----

struct Interpreter;
struct ThreadState;

// Creates the runtime lock and takes it for the current thread state.
void initThreads();
bool threadsInitialized();
// Makes `state` current (may be null) and returns the previous current state.
ThreadState* threadStateSwap(ThreadState* state);
ThreadState* currentThreadState();
Interpreter* interpreterOf(const ThreadState* state);
// A new state for the interpreter, or null when it cannot be made (no error is pending then: the
// caller holds no lock and has no state to carry one).
ThreadState* threadStateNew(Interpreter* interpreter);
// Takes the runtime lock and makes `state` current.
void acquireThread(ThreadState* state);
// Makes no state current and releases the runtime lock. REQUIRES: `state` is current.
void releaseThread(ThreadState* state);
// Releases the runtime lock and makes no state current; returns the state that was current.
ThreadState* saveThread();
// Takes the runtime lock and makes `state` current again.
void restoreThread(ThreadState* state);
void threadStateClear(ThreadState* state);
void threadStateDelete(ThreadState* state);

// Writes the message to standard error and aborts the process.
[[noreturn]] void fatalError(const char* message);

}  // namespace domivo::runtime
