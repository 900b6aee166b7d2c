// Feeds arbitrary bytes to the airport panel as the fetched status document, in both of its styles:
// it may refuse the document with an error kind, but never crash or recurse per nesting level, and
// every text it shows from the document comes out escaped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "handler/screensaver/feeds/airport_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool calendarStyle : {false, true}) {
    bool delays = false;
    try {
      const std::string markup =
          domivo::handler::screensaver::feeds::airportMarkup(text, calendarStyle, delays);
      // The document's texts are escaped: no "<" from it reaches the markup as a tag of its own.
      if (markup.find("<script") != std::string::npos || markup.find("<AIRPORT") != std::string::npos) {
        std::abort();
      }
    } catch (const std::exception&) {
      // Unreadable documents and missing elements are failures the panel reports.
    }
  }
  return 0;
}
