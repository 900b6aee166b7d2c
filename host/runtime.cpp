/*
 * Keeps the interpreter, the thread states with their pending errors, and the path from a unit
 * name to a running service object. That path goes from importModule through callModuleAttribute
 * and getMethod to callMethod; a null or false result leaves an error pending in the current
 * thread state. One global pointer names that state, and the runtime lock guards it once
 * initThreads has created the lock. The lock is let go while service code runs and taken again
 * before a failure is recorded. initialize must come before imports and error calls, which end the
 * process when no state is current.
 */
#include "host/runtime.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "base/bundled_files.h"
#include "base/errors.h"

namespace domivo::runtime {

// Units found by importModule are pointers into this vector, so it must not change or go away
// while a module is in use.
struct Interpreter {
  // Constant after initialize(): the native units linked into the executable.
  std::vector<NativeUnit> nativeUnits;
};

struct ThreadState {
  // Not owned: the interpreter must outlive the states made for it.
  Interpreter* interpreter = nullptr;
  ErrorState error;  // the pending error; touched only by the holder of the runtime lock
};

namespace {

class TextObject : public Object {
 public:
  explicit TextObject(std::string text) : text_(std::move(text)) {}
  std::string str() const override { return text_; }

 private:
  std::string text_;
};

// The runtime lock: a binary lock that any thread may release, because the state that holds it may be
// used by a thread other than the one that took it.
class RuntimeLock {
 public:
  void acquire() {
    std::unique_lock<std::mutex> lock(mu_);
    // Not recursive: a thread that already holds the lock would wait here for itself. The
    // predicate also covers wake-ups without a release.
    cv_.wait(lock, [this] { return !held_; });
    held_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      held_ = false;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;  // guarded by mu_
};

// ---- process-wide runtime state ----
// Set on the main thread before any other thread exists; afterwards changed only by the holder of the
// runtime lock. `current` is atomic because the service thread uses the main thread's state while the
// main thread holds the lock on its behalf.
Flags gFlags;
// The pointer is kept, not the text, so the string given to setProgramName must stay alive.
const char* gProgramName = "";
std::unique_ptr<Interpreter> gInterpreter;
std::unique_ptr<ThreadState> gMainState;
std::atomic<ThreadState*> gCurrent{nullptr};
std::unique_ptr<RuntimeLock> gLock;  // created by initThreads()
std::vector<std::string> gSysPath;
std::string gSysExecutable;

ThreadState& current() {
  ThreadState* state = gCurrent.load();
  if (state == nullptr) fatalError("runtime call without a current thread state");
  return *state;
}

std::string kindAndText(const std::exception& e) { return errorKind(e) + ": " + e.what(); }

// The chain of causes of a nested exception, nearest first.
void collectCauses(const std::exception& e, std::vector<std::string>& causes) {
  // Does nothing when no cause is attached, which ends the recursion. If A was caused by B and B
  // by C, a call for A adds B and then C.
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& cause) {
    causes.push_back(kindAndText(cause));
    collectCauses(cause, causes);
  } catch (...) {
    causes.push_back("UnknownError: an exception that is not a std::exception");
  }
}

}  // namespace

class Module {
 public:
  std::string name;
  const NativeUnit* native = nullptr;      // a linked unit, or
  const FrozenModule* packaged = nullptr;  // a packaged unit (no classes)
};

class Instance {
 public:
  std::string where;  // "<unit>.<class>", for traces
  std::unique_ptr<ServiceObject> object;
};

class Method {
 public:
  InstancePtr self;  // keeps the object alive as long as the bound method
  std::string name;
};

// ---- objects ----

ObjectPtr makeText(std::string text) { return std::make_shared<TextObject>(std::move(text)); }

std::string Trace::str() const {
  std::string text;
  for (const auto& frame : frames_) text += "  in " + frame + "\n";
  for (const auto& cause : causes_) text += "Caused by " + cause + "\n";
  return text;
}

// ---- errors ----

void setError(ObjectPtr type, ObjectPtr value, ObjectPtr trace) {
  current().error = ErrorState{std::move(type), std::move(value), std::move(trace)};
}

// The preset kind and text remain for an exception not derived from std::exception. The error is
// stored in the current thread state, so after saveThread this may be called only once
// restoreThread has run.
void setErrorFromException(const std::exception_ptr& error, const std::string& where) {
  std::vector<std::string> causes;
  std::string kind = "UnknownError";
  std::string text = "an exception that is not a std::exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    kind = errorKind(e);
    text = e.what();
    collectCauses(e, causes);
  } catch (...) {
  }
  setError(makeText(kind), makeText(text),
           std::make_shared<Trace>(std::vector<std::string>{where}, std::move(causes)));
}

bool errorOccurred() { return current().error.type != nullptr; }

ErrorState fetchError() { return std::exchange(current().error, ErrorState{}); }

void clearError() { current().error = ErrorState{}; }

std::optional<std::vector<std::string>> formatException(const ObjectPtr& type, const ObjectPtr& value,
                                                        const ObjectPtr& trace) {
  // For a failed import of "foo" the lines are the heading, "  in import foo" and "ImportError: No
  // unit named foo". Causes come last. A trace object of another type is shown as one line of its
  // own text.
  try {
    std::vector<std::string> lines;
    lines.push_back("Traceback (most recent call last):\n");
    const auto* t = dynamic_cast<const Trace*>(trace.get());
    if (t != nullptr) {
      for (const auto& frame : t->frames()) lines.push_back("  in " + frame + "\n");
    } else if (trace != nullptr) {
      lines.push_back("  " + trace->str() + "\n");
    }
    lines.push_back((type ? type->str() : "None") + ": " + (value ? value->str() : "None") + "\n");
    if (t != nullptr) {
      for (const auto& cause : t->causes()) lines.push_back("Caused by " + cause + "\n");
    }
    return lines;
  } catch (...) {
    setErrorFromException(std::current_exception(), "formatException");
    return std::nullopt;
  }
}

// ---- set-up ----

Flags& flags() { return gFlags; }
void setProgramName(const char* name) { gProgramName = name != nullptr ? name : ""; }
const char* programName() { return gProgramName; }

void initialize() {
  if (gInterpreter) return;
  gInterpreter = std::make_unique<Interpreter>();
  gInterpreter->nativeUnits = nativeUnits();
  gMainState = std::make_unique<ThreadState>(ThreadState{gInterpreter.get(), {}});
  gCurrent.store(gMainState.get());
}

bool isInitialized() { return gInterpreter != nullptr; }

void finalize() {
  if (!gInterpreter) return;
  // The order matters: the current pointer is cleared before its state is freed, and the state
  // goes before the interpreter it points to. The lock goes last and is released here, so the
  // caller must hold it.
  gCurrent.store(nullptr);
  gMainState.reset();
  gInterpreter.reset();
  if (gLock) {
    gLock->release();
    gLock.reset();
  }
}

int setSysPath(std::vector<std::string> path) {
  gSysPath = std::move(path);
  return 0;
}
std::vector<std::string> sysPath() { return gSysPath; }

int setSysExecutable(std::string path) {
  gSysExecutable = std::move(path);
  return 0;
}
std::string sysExecutable() { return gSysExecutable; }

// ---- units and service objects ----

ModulePtr importModule(const std::string& name) {
  auto module = std::make_shared<Module>();
  module->name = name;
  // Linked units are searched first, so one of them hides a packaged unit of the same name.
  for (const auto& unit : current().interpreter->nativeUnits) {
    if (unit.name == name) {
      module->native = &unit;
      return module;
    }
  }
  if ((module->packaged = findFrozenModule(name)) != nullptr) return module;
  setError(makeText("ImportError"), makeText("No unit named " + name),
           std::make_shared<Trace>(std::vector<std::string>{"import " + name}, std::vector<std::string>{}));
  return nullptr;
}

InstancePtr callModuleAttribute(const ModulePtr& module, const std::string& className) {
  const std::string where = module->name + "." + className;
  const ServiceClassFactory* factory = nullptr;
  if (module->native != nullptr) {
    auto it = module->native->classes.find(className);
    if (it != module->native->classes.end()) factory = &it->second;
  }
  // A packaged unit ends here, as it has no class table to search.
  if (factory == nullptr) {
    setError(makeText("AttributeError"),
             makeText("unit '" + module->name + "' has no attribute '" + className + "'"),
             std::make_shared<Trace>(std::vector<std::string>{where}, std::vector<std::string>{}));
    return nullptr;
  }
  auto instance = std::make_shared<Instance>();
  instance->where = where;
  // Other threads may use the runtime while the constructor runs. The state is given up until
  // restoreThread, so a failure is carried in an exception_ptr and turned into a pending error
  // afterwards.
  ThreadState* state = saveThread();
  std::exception_ptr failure;
  try {
    instance->object = (*factory)();
  } catch (...) {
    failure = std::current_exception();
  }
  restoreThread(state);
  if (failure) {
    setErrorFromException(failure, where);
    return nullptr;
  }
  if (!instance->object) {
    setError(makeText("RuntimeError"), makeText("the class made no object"),
             std::make_shared<Trace>(std::vector<std::string>{where}, std::vector<std::string>{}));
    return nullptr;
  }
  return instance;
}

MethodPtr getMethod(const InstancePtr& instance, const std::string& name) {
  // This list must match the branches in callMethod, where a name other than Initialize and Run
  // ends in Stop().
  if (name != "Initialize" && name != "Run" && name != "Stop") {
    setError(makeText("AttributeError"), makeText("object has no attribute '" + name + "'"),
             std::make_shared<Trace>(std::vector<std::string>{instance->where}, std::vector<std::string>{}));
    return nullptr;
  }
  auto method = std::make_shared<Method>();
  method->self = instance;
  method->name = name;
  return method;
}

bool callMethod(const MethodPtr& method, const std::vector<std::string>& args) {
  ServiceObject& object = *method->self->object;
  ThreadState* state = saveThread();
  std::exception_ptr failure;
  try {
    // Run and Stop refuse arguments: one string passed to Run gives "Run() takes no arguments (1
    // given)".
    if (method->name == "Initialize") {
      object.Initialize(args);
    } else if (!args.empty()) {
      throw TypeError(method->name + "() takes no arguments (" + std::to_string(args.size()) + " given)");
    } else if (method->name == "Run") {
      object.Run();
    } else {
      object.Stop();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  restoreThread(state);
  if (failure) {
    setErrorFromException(failure, method->self->where + "." + method->name);
    return false;
  }
  return true;
}

// ---- thread states and the runtime lock ----

void initThreads() {
  // The thread that creates the lock leaves here holding it, and a repeated call doesn't acquire
  // it again.
  if (gLock) return;
  gLock = std::make_unique<RuntimeLock>();
  gLock->acquire();
}

bool threadsInitialized() { return gLock != nullptr; }

// Exchanges the state without touching the lock, so once there is a lock the caller must hold it
// or act for its holder.
ThreadState* threadStateSwap(ThreadState* state) { return gCurrent.exchange(state); }

ThreadState* currentThreadState() { return gCurrent.load(); }

Interpreter* interpreterOf(const ThreadState* state) {
  return state != nullptr ? state->interpreter : nullptr;
}

ThreadState* threadStateNew(Interpreter* interpreter) {
  if (interpreter == nullptr) return nullptr;
  try {
    return new ThreadState{interpreter, {}};
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void acquireThread(ThreadState* state) {
  // The lock comes first: storing the state earlier would overwrite the one its present holder is
  // using. Without a lock just the pointer changes.
  if (gLock) gLock->acquire();
  gCurrent.store(state);
}

void releaseThread(ThreadState* state) {
  if (gCurrent.load() != state) fatalError("releaseThread: wrong thread state");
  // Cleared before the lock is released; afterwards the next holder may already have stored its
  // own state.
  gCurrent.store(nullptr);
  if (gLock) gLock->release();
}

ThreadState* saveThread() {
  ThreadState* state = gCurrent.exchange(nullptr);
  if (gLock) gLock->release();
  return state;
}

void restoreThread(ThreadState* state) {
  if (gLock) gLock->acquire();
  gCurrent.store(state);
}

void threadStateClear(ThreadState* state) {
  if (state != nullptr) state->error = ErrorState{};
}

// For states from threadStateNew; the main state belongs to gMainState and is freed by finalize.
void threadStateDelete(ThreadState* state) { delete state; }

// Ends the process without unwinding, so callers need no failure path after it.
void fatalError(const char* message) {
  std::fprintf(stderr, "Fatal runtime error: %s\n", message);
  std::fflush(stderr);
  std::abort();
}

}  // namespace domivo::runtime
