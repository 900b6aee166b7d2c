// Feeds arbitrary bytes to the table scraper and the products built on it (forecast periods, current
// conditions, incident file): they may fail with the project's error kinds, but must never crash or
// produce an incident file that does not parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>

#include "base/errors.h"
#include "handler/screensaver/feeds/table_scraper.h"
#include "handler/screensaver/feeds/traffic_incidents.h"
#include "handler/screensaver/feeds/weather.h"

namespace feeds = domivo::handler::screensaver::feeds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  feeds::ScrapeOptions options;
  options.boldMarkers = true;
  options.savePicture = [](const std::string& src) { return "images/" + src; };
  feeds::ScrapedPage page = feeds::scrapeTables(html, options);
  for (const feeds::ScrapedTable& t : page.tables) {
    if (t.nRows < 0 || t.nCols < 0 || t.curRow < 0 || t.curCol < 0) std::abort();
  }
  try {
    feeds::forecastPeriods(page, "images", "http://srv");
  } catch (const domivo::Error&) {
  }
  try {
    feeds::currentConditions(page);
  } catch (const domivo::Error&) {
  }
  try {
    std::string file = feeds::incidentFileText("GGCC", html);
    pugi::xml_document doc;
    if (!doc.load_buffer(file.data(), file.size())) std::abort();
  } catch (const domivo::Error&) {
  }
  return 0;
}
