// The contract between the executable's runtime layer and the service application: a service object
// driven through Initialize / Run / Stop, and the native units linked into the executable.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace domivo {

class ServiceObject {
 public:
  virtual ~ServiceObject() = default;
  // Called on the main thread with the arguments after the unit and class names.
  virtual void Initialize(const std::vector<std::string>& args) = 0;
  // Called on the service thread; returns when the service's work has ended.
  virtual void Run() = 0;
  // Called on the thread that received the stop control; returns once Run has finished its ending.
  virtual void Stop() = 0;
};

using ServiceClassFactory = std::function<std::unique_ptr<ServiceObject>()>;

// A unit of the application compiled into the executable: its full dotted name and the service
// classes it offers, by class name.
struct NativeUnit {
  std::string name;
  std::map<std::string, ServiceClassFactory> classes;
};

// Every native unit linked into the executable, "Listener" first. Defined by the service layer.
std::vector<NativeUnit> nativeUnits();

}  // namespace domivo
