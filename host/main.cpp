// The domivo executable: the service host. Usage: domivo <ModuleName> <ClassName> [arguments...],
// installed as `domivo Listener Listener <service log path>`.
#include "host/setup.h"

int main(int argc, char** argv) { return domivo::host::hostMain(argc, argv); }
