// Feeds arbitrary bytes to the reader of the date script's output: it never crashes, answers at most
// one date per whole 16-character stamp, and every date is a valid MM/DD/YYYY day.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/calendar/date_script.h"

namespace {

bool validDate(const std::string& d) {
  if (d.size() != 10 || d[2] != '/' || d[5] != '/') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (d[i] < '0' || d[i] > '9') return false;
  }
  const int month = std::stoi(d.substr(0, 2));
  const int day = std::stoi(d.substr(3, 2));
  const int year = std::stoi(d.substr(6));
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string output(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> dates = domivo::records::datescript::stampDates(output);
  if (dates.size() > size / 16) std::abort();
  for (const std::string& d : dates) {
    if (!validDate(d)) std::abort();
  }
  return 0;
}
