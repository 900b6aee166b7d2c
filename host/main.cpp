// The domivo executable: the service host. Usage: domivo <ModuleName> <ClassName> [arguments...],
// installed as `domivo Listener Listener <service log path>`.
#include <cstdio>
#include <cstdlib>

#include "host/setup.h"

int main(int argc, char** argv) {
  const int code = domivo::host::hostMain(argc, argv);
  // Threads of the service that have no stop of their own (messaging, packing, mail) end with the
  // process. Ending without running static destructors keeps them from meeting destroyed objects.
  std::fflush(nullptr);
  std::_Exit(code);
}
