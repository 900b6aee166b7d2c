#include "host/setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "host/package.h"
#include "host/report.h"
#include "host/runtime.h"
#include "host/service_control.h"

namespace domivo::host {
namespace {

// Files the service creates are readable and writable by its own user only.
constexpr mode_t kPrivateUmask = 0077;

// Written once on the main thread before any other thread exists; read-only afterwards.
std::string gProgramPath;

// The target of /proc/self/exe, read into a buffer that grows until the whole path fits.
std::string readSelfExe() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink cuts a long target without an error and adds no terminator, so a completely filled
    // buffer counts as possibly cut. A 300-byte path fills the first 256 bytes, then fits in 512.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

void initProgramPath(const char* argv0) {
  gProgramPath = readSelfExe();
  if (gProgramPath.empty() && argv0 != nullptr) gProgramPath = argv0;
}

const std::string& programPath() { return gProgramPath; }

std::string executableDirectory(const std::string& executablePath) {
  const size_t slash = executablePath.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : executablePath.substr(0, slash);
}

int SetPathToExecutableDirectory(const std::string& executablePath) {
  std::string directory;
  try {
    directory = executableDirectory(executablePath);
  } catch (const std::bad_alloc&) {
    return ReportError("Cannot allocate path string variable");
  }
  std::vector<std::string> path;
  try {
    path.push_back(std::move(directory));
  } catch (const std::bad_alloc&) {
    return ReportError("Cannot allocate path list variable");
  }
  if (runtime::setSysPath(std::move(path)) != 0) return ReportError("Cannot set sys.path");
  return 0;
}

int SetupRuntime(const std::string& executablePath) {
  runtime::flags().frozen = 1;
  // Set before initialize(), so that "site" is imported below only when the package leaves the
  // search path alone.
  runtime::flags().noSite = 1;

  int32_t overridePath = 0;
  if (LoadModulePackage(executablePath.c_str(), &overridePath) != 0) return -1;

  runtime::initialize();
  if (overridePath == 0) {
    // The site unit is optional: without one the default search path stays.
    if (!runtime::importModule("site")) runtime::clearError();
  } else if (SetPathToExecutableDirectory(executablePath) != 0) {
    return -1;
  }

  std::string executable;
  try {
    executable = executablePath;
  } catch (const std::bad_alloc&) {
    return ReportError("cannot allocate executable variable");
  }
  if (runtime::setSysExecutable(std::move(executable)) != 0) return ReportError("Cannot set sys.executable");
  return 0;
}

int hostMain(int argc, char** argv) {
  // Everything the service creates holds the family's data or its traces (the store and its
  // write-ahead log, the password key, the application, service and messaging logs, backups,
  // uploads): none of it is for other users of the machine. Set before any file is opened, and
  // inherited by the date script's process.
  ::umask(kPrivateUmask);
  runtime::setProgramName(argc > 0 ? argv[0] : "");
  initProgramPath(argc > 0 ? argv[0] : nullptr);
  if (SetupRuntime(programPath()) != 0) return 1;
  if (RunServiceClass(argc, argv) != 0) return 1;
  runtime::finalize();
  return 0;
}

}  // namespace domivo::host
