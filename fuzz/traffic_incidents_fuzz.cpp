// Feeds arbitrary bytes to the traffic incident panel as the incident file, in both styles, and to the
// zip-code lookup as the zip-code file (the first line is the zip code asked for): neither may crash,
// a file that does not parse shows no incidents, and the centre is always one of the table's codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "handler/screensaver/feeds/traffic_incidents.h"

namespace feeds = domivo::handler::screensaver::feeds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool calendarStyle : {false, true}) {
    bool incidents = false;
    try {
      const std::string markup = feeds::incidentsMarkup(text, calendarStyle, incidents);
      if (incidents != (markup.find("<marquee") != std::string::npos)) std::abort();
    } catch (const std::exception&) {
      // An incident element without its texts is a failure the panel reports.
    }
  }
  const size_t nl = text.find('\n');
  const std::string zip = text.substr(0, nl);
  const std::string zips = nl == std::string::npos ? std::string() : text.substr(nl + 1);
  try {
    const std::string centre = feeds::centreForZip(zip, zips);
    if (centre.size() != 4 || !std::string_view(centre).ends_with("CC")) std::abort();
  } catch (const std::exception&) {
  }
  return 0;
}
