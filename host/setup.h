// Host start-up: the program path and the runtime's set-up.
#pragma once

#include <string>

namespace domivo::host {

// The executable's full path, read once at start (from /proc/self/exe, whatever its length; argv0
// when that cannot be read) and only read afterwards.
void initProgramPath(const char* argv0);
const std::string& programPath();

// Loads the module package from the executable, initialises the runtime and sets its "path" (with the
// override-path flag set) and "executable" values. 0, or -1 after reporting the failure.
int SetupRuntime(const std::string& executablePath);

// Sets the runtime's unit search path to the executable's directory alone. 0, or -1 after reporting.
int SetPathToExecutableDirectory(const std::string& executablePath);

// Everything before the last '/' or '\' of the path; empty when it has none.
std::string executableDirectory(const std::string& executablePath);

// The process entry: set-up, the service, shut-down. The process's exit code.
int hostMain(int argc, char** argv);

}  // namespace domivo::host
