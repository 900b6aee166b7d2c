// Feeds arbitrary bytes to the sync routes' iCalendar reader as a PUT body: never a crash, and either
// an appointment with a UID and a date, or a refusal with a 4xx status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service/dav/event_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo::service::dav;
  const auto read = readAppointment(std::string(reinterpret_cast<const char*>(data), size));
  if (const auto* refusal = std::get_if<ReadRefusal>(&read)) {
    if (refusal->status != 400 && refusal->status != 403) std::abort();
    return 0;
  }
  const ReadAppointment& a = std::get<ReadAppointment>(read);
  if (a.uid.empty() || a.date.size() != 10) std::abort();
  return 0;
}
