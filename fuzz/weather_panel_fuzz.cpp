// Feeds arbitrary bytes to the weather box as the weather file's text, with the first period and a
// named one: it may fail with an error kind, but never crash, and every text it takes from the file
// comes out escaped, so the box never carries a tag the file held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "handler/html/weather_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const char* subtopic : {"", "Tonight"}) {
    try {
      const domivo::handler::html::WeatherPanel panel =
          domivo::handler::html::weatherPanel(text, "weather", subtopic);
      // The box's own markup holds exactly these tags; a file's "<" always arrives as "&lt;".
      std::string_view rest = panel.markup;
      std::size_t tags = 0;
      for (std::size_t at = rest.find('<'); at != std::string_view::npos; at = rest.find('<', at + 1)) ++tags;
      if (tags != 26) std::abort();
    } catch (const std::exception&) {
      // Missing parts and unreadable files are failures the handler reports.
    }
  }
  return 0;
}
