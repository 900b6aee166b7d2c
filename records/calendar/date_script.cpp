// Placeholder: the date script runner arrives with the script.
#include "records/calendar/date_script.h"

#include "base/errors.h"

namespace domivo::records::datescript {

std::string run(const std::vector<std::string>&) { throw RuntimeError("date script not available"); }
std::vector<std::string> stampDates(const std::string&) { return {}; }
void clearCache() {}
long processesStarted() { return 0; }

}  // namespace domivo::records::datescript
