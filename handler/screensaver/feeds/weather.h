// The weather feed: the weather service's forecast page for a zip code, taken apart by the position of
// its tables into a current-conditions summary and a list of forecast periods, and its pictures copied
// into the image cache (defaultImageDir + "images", served under "/weatherImg/").
//
// Each call fetches and parses the page anew; only the copied pictures outlive it. The same fetch
// also rewrites the weather file (setting weatherFile) that the page layout's weather box reads.
//
// Thread rule: calls run on the request thread, one at a time; the cache files are replaced whole.
#pragma once

#include <string>

#include "applog/app_log.h"
#include "base/value.h"
#include "conf/config.h"
#include "handler/screensaver/feeds/table_scraper.h"

namespace domivo::handler::screensaver::feeds {

inline constexpr const char* kDefaultWeatherZip = "01581";

// The service's forecast page for a zip code or place text.
std::string weatherPageUrl(const std::string& serviceUrl, const std::string& zipOrPlace);

// The image cache folder of a configuration.
std::string imageCacheDir(const conf::Config& config);

// The cache file name of a picture address: its path without the first character, every "/" made
// "_" ("/forecast/images/sct.jpg" -> "forecast_images_sct.jpg"). ValueError for a name that is not a
// picture name or could leave the folder ("", ".", "..", hidden names).
std::string cachedPictureName(const std::string& url);

// The summary of the current conditions of a scraped page. Throws for a page whose layout differs
// (a missing table or cell, no "Last Update on").
std::string currentConditions(const ScrapedPage& page);

// The forecast rows [period, periodForecast, periodHi, periodLo, periodImage, periodText] of a scraped
// page; picture paths under imageDir become addresses under serverUrl + "/weatherImg".
Value forecastPeriods(const ScrapedPage& page, const std::string& imageDir, const std::string& serverUrl);

class WeatherFeed {
 public:
  // log: where failures are written; it outlives the feed.
  WeatherFeed(const conf::Config& config, applog::Log& log) : config_(config), log_(log) {}

  // The summary for zip (empty: kDefaultWeatherZip), or nothing after logging a failure.
  Value GetWeatherFromNOAAFor(const std::string& zip);
  // The forecast rows for a zip code or place text (empty: kDefaultWeatherZip). Throws.
  Value GetWeatherForWeek(const std::string& zipOrPlace);
  // The local path of the copy of a picture, or "Broken" after logging a failure. The picture is
  // downloaded when its name holds "satellite" or "radar" or no copy exists yet; relative addresses
  // are taken against pageUrl.
  std::string FileSaver(const std::string& url, const std::string& pageUrl = "");

  // Fetches and scrapes the page (pictures copied), and rewrites the weather file from it.
  ScrapedPage fetchPage(const std::string& zipOrPlace);

 private:
  void writeWeatherFile(const ScrapedPage& page);

  const conf::Config config_;
  applog::Log& log_;
};

}  // namespace domivo::handler::screensaver::feeds
