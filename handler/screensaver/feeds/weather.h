// The weather feed: the weather service's forecast page for a zip code, taken apart by the position of
// its tables into a current-conditions summary and a list of forecast periods, and its pictures copied
// into the image cache (defaultImageDir + "images", served under "/weatherImg/").
//
// The page is fetched on the feeds' refresh worker (feed_refresher.h), never on the request thread:
// each call asks for a refresh and answers from the last page fetched for its zip code or place text
// (kept in memory for the process), so a weather service or picture that never answers costs the
// display stale weather, not the request a wait. One refresh (the page and all its pictures) has one
// deadline; a picture not copied before it is "Broken" in that page. The same refresh rewrites the
// weather file (setting weatherFile) that the page layout's weather box reads.
//
// Thread rule: the request-side calls may run on any thread; the last pages are kept under their own
// lock, and the cache files are replaced whole by the worker.
#pragma once

#include <optional>
#include <string>

#include "applog/app_log.h"
#include "base/value.h"
#include "conf/config.h"
#include "handler/screensaver/feeds/feed_refresher.h"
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

  // The summary for zip (empty: kDefaultWeatherZip) from the last page fetched for it, or nothing
  // after logging a failure (no page fetched yet included). Asks for a refresh.
  Value GetWeatherFromNOAAFor(const std::string& zip);
  // The forecast rows for a zip code or place text (empty: kDefaultWeatherZip) from the last page
  // fetched for it. Asks for a refresh. Throws (IOError when no page was fetched yet).
  Value GetWeatherForWeek(const std::string& zipOrPlace);
  // The local path of the copy of a picture, or "Broken" after logging a failure (the deadline run
  // out included). The picture is downloaded when its name holds "satellite" or "radar" or no copy
  // exists yet; relative addresses are taken against pageUrl.
  std::string FileSaver(const std::string& url, const std::string& pageUrl = "",
                        const Deadline& deadline = {});

  // Fetches and scrapes the page now (pictures copied), keeps it as the last page of zipOrPlace, and
  // rewrites the weather file from it. Runs on the refresh worker (or in a test). Throws.
  ScrapedPage fetchPage(const std::string& zipOrPlace, const Deadline& deadline = {});

  // Asks the refresh worker for fetchPage(zipOrPlace); never waits for it. A failed refresh is
  // logged and leaves the last page as it was.
  void requestRefresh(const std::string& zipOrPlace);

  // The last page fetched for zipOrPlace (empty: kDefaultWeatherZip), if any.
  static std::optional<ScrapedPage> lastPage(const std::string& zipOrPlace);

 private:
  // The last page for zipOrPlace after asking for a refresh; IOError when none was fetched yet.
  ScrapedPage servedPage(const std::string& zipOrPlace);

  void writeWeatherFile(const ScrapedPage& page);

  const conf::Config config_;
  applog::Log& log_;
};

}  // namespace domivo::handler::screensaver::feeds
