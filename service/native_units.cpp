// The service application's units as the executable's runtime layer sees them.
#include "base/service_object.h"
#include "service/listener.h"

namespace domivo {

std::vector<NativeUnit> nativeUnits() {
  return {
      NativeUnit{"Listener",
                 {{"Listener",
                   [] { return std::unique_ptr<ServiceObject>(std::make_unique<service::Listener>()); }}}},
  };
}

}  // namespace domivo
