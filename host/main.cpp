// The domivo executable: the service host. Usage: domivo <ModuleName> <ClassName> [arguments...],
// installed as `domivo Listener Listener <service log path>`.
#include <cstdio>
#include <cstdlib>

#include "host/setup.h"

int main(int argc, char** argv) {
  const int code = domivo::host::hostMain(argc, argv);
  // The service's Run has stopped and joined the threads it started (request server, messaging
  // control and session, pack and messaging start-up, mail senders). What is left are process-wide
  // objects (the handlers, one with its own worker); ending without static destructors keeps that
  // worker from meeting destroyed objects.
  std::fflush(nullptr);
  std::_Exit(code);
}
