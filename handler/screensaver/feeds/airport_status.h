// The airport feed: the aviation authority's airport status document, kept as fetched in the airport
// file (setting airportFile), and the panel that shows its ground stops, ground delays, arrival and
// departure delays and closures as a scrolling list.
//
// The airport file is a cache: fetched first when missing, again when older than
// kAirportMaxAgeSeconds, on the feeds' refresh worker (feed_refresher.h) while the panel shows the file
// as it is (a panel asked before the first download has landed fails, as for a missing file), and
// replaced whole only after a successful download.
#pragma once

#include <cstdint>
#include <string>

#include "conf/config.h"
#include "handler/screensaver/feeds/feed_refresher.h"

namespace domivo::handler::screensaver::feeds {

inline constexpr double kAirportMaxAgeSeconds = 600;
// The display time of an airport panel that shows delays.
inline constexpr int64_t kAirportDisplayMs = 60000;

// The airport panel's markup for the status document's text; delays tells whether the document had
// any Delay_type element. Throws for a document that does not parse or lacks a required element.
// calendarStyle: the calendar entry's variant (no outer frame, no title row).
std::string airportMarkup(const std::string& documentText, bool calendarStyle, bool& delays);

// Whether the airport file is missing or older than kAirportMaxAgeSeconds.
bool airportStatusStale(const conf::Config& config);

// Downloads the status document into the airport file within deadline; a failed download is reported
// to the console and leaves the old file.
void fetchAirportStatus(const conf::Config& config, const Deadline& deadline);

// When the airport file is stale, asks the refresh worker for fetchAirportStatus; never waits for it.
void refreshAirportStatus(const conf::Config& config);

}  // namespace domivo::handler::screensaver::feeds
