// Placeholder: the date script runner arrives with the script.
#include "records/calendar/date_script.h"

#include <utility>

#include "base/errors.h"

namespace domivo::records::datescript {

namespace {
Runner& testRunner() {
  static Runner runner;
  return runner;
}
}  // namespace

std::string run(const std::vector<std::string>& args) {
  if (testRunner()) return testRunner()(args);
  throw RuntimeError("date script not available");
}
void setRunnerForTesting(Runner runner) { testRunner() = std::move(runner); }
std::vector<std::string> stampDates(const std::string&) { return {}; }
void clearCache() {}
long processesStarted() { return 0; }

}  // namespace domivo::records::datescript
