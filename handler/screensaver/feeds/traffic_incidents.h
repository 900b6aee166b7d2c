// The traffic incident feed: the highway patrol's incident page for the communication centre that
// serves the household's area, scraped into the incident file (setting trafficIncidentsFile), and the
// panel that shows the incidents of that file as a scrolling list.
//
// The incident file is a cache: fetched again only when older than kIncidentsMaxAgeSeconds, on the
// feeds' refresh worker (feed_refresher.h) while the panel shows the file as it is, and replaced whole
// only after a successful fetch and scrape. Scraped texts are escaped in the file, so
// any incident text keeps it readable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "conf/config.h"
#include "handler/screensaver/feeds/feed_refresher.h"

namespace domivo::handler::screensaver::feeds {

inline constexpr double kIncidentsMaxAgeSeconds = 180;
// The display time of an incident panel that shows incidents.
inline constexpr int64_t kIncidentsDisplayMs = 180000;
inline constexpr const char* kDefaultCentre = "GGCC";
inline constexpr const char* kOutsideCaliforniaZip = "94102";

// "CA" for the zip codes 90001 to 96161, "" for others. ValueError for a zip code that is not a number.
std::string GetState(const std::string& zip);

// The centre code of the area that the zip-code file gives for zip ("GGCC" when the zip code or its area
// is unknown).
std::string centreForZip(const std::string& zip, const std::string& zipsFileText);

// The incident file's text for a centre from its scraped incident page. Throws when the page's first
// table has too few cells.
std::string incidentFileText(const std::string& centre, const std::string& pageHtml);

// The incident panel's markup for an incident file's text (a text that does not parse shows no
// incidents); incidents tells whether any was shown. calendarStyle: the calendar entry's variant.
std::string incidentsMarkup(const std::string& fileText, bool calendarStyle, bool& incidents);

class TrafficFeed {
 public:
  explicit TrafficFeed(const conf::Config& config) : config_(config) {}

  // The incident file's text for the household's zip code, or nothing after a console report.
  std::optional<std::string> GetTrafficFor(const std::string& zip, const Deadline& deadline = {});
  // GetTrafficFor, and on success the incident file replaced with its text.
  void getTrafficIncidentsFromURL(const std::string& zip, const Deadline& deadline = {});
  // When the incident file is missing or older than kIncidentsMaxAgeSeconds, asks the refresh worker
  // for getTrafficIncidentsFromURL; never waits for it.
  void refreshIfStale(const std::string& zip);
  // Whether the incident file is missing or older than kIncidentsMaxAgeSeconds.
  bool stale() const;

 private:
  const conf::Config config_;
};

}  // namespace domivo::handler::screensaver::feeds
