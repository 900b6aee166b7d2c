// The screen-saver handler ("handler.ScreenSaverHandler"): one method, getDisplayPanel, which picks
// the panel builder for a topic, and the builders themselves.
//
// A panel record is a list: the topic and subtopic to ask for next, the markup (the command line for
// the application panel), the display time in milliseconds (the Duration text of the definition file,
// or an integer where a builder sets its own), the caption, and for the application and bookmarks
// panels a marker saying what the third value holds.
//
// Failure convention: every builder catches its own failures, writes "kind ==> text" to the console
// and answers nothing; the gallery also writes them to the application log.
//
// Thread rule: requests run one at a time with odb::storeMutex() held by the request dispatcher (the
// household's address is read from the set-up pages); the handler keeps no state between requests.
// No builder fetches: the topic files and the feeds are fetched on the feeds' refresh worker
// (feeds/feed_refresher.h), and a builder shows the files as the last refresh left them.
#pragma once

#include <functional>
#include <string>

#include "applog/app_log.h"
#include "base/value.h"
#include "handler/handler.h"
#include "handler/screensaver/topic_files.h"

namespace domivo::handler::screensaver {

// What a builder is asked for.
struct PanelRequest {
  std::string topic;
  std::string subtopic;
  Value folders;  // the selected folders of the album topics (a map; empty when not sent)
};

class ScreenSaverHandler : public Handler {
 public:
  // householdAddressLine: the household's second address line (town, state and zip code); by default
  // read from the set-up page "familyinfo" (REQUIRES: odb::storeMutex() held when called).
  explicit ScreenSaverHandler(std::function<std::string()> householdAddressLine = {});

  Value processRequest(const std::string& methodName, const Value& args) override;

  // args: [topic, subtopic] or [topic, subtopic, folders]. The panel record, or nothing.
  Value getDisplayPanel(const Value& args);

  // ---- builders: each answers a panel record (throws; getDisplayPanel catches) ----
  Value getPhotoPanel(const PanelRequest& r);
  Value getAlbumPanel(const PanelRequest& r);
  Value getGalleryPanel(const PanelRequest& r);
  Value getHtmlPanel(const PanelRequest& r);
  Value getAppPanel(const PanelRequest& r);
  Value getTrafficPanel(const PanelRequest& r);
  Value getTrafficCamPanel(const PanelRequest& r);
  Value getTVPanel(const PanelRequest& r);
  Value getEarthDaylightMap(const PanelRequest& r);
  Value getBookmarksPanel(const PanelRequest& r);
  Value getWeatherPanel(const PanelRequest& r);
  Value getTrafficIncidentsPanel(const PanelRequest& r);
  Value getAirportPanel(const PanelRequest& r);

  // The next-topic rule over the configured files, writing the next topic to the application log.
  TopicStep getNextTopic(const std::string& topic, const std::string& subtopic, int64_t fallbackMs);

 private:
  // ---- constant after construction ----
  std::function<std::string()> householdAddressLine_;
  // ---- has its own synchronization ----
  applog::Log log_App;
};

// The household's second address line from the set-up page "familyinfo" (its AddArr). Throws when the
// page or the line is missing. REQUIRES: odb::storeMutex() held.
std::string familyAddressLine();

// The zip code in an address line "Town, ST 12345": the text after the first comma, trimmed, from its
// fourth to its eighth character; fallback for a line shorter than 8 characters or without a comma.
std::string zipFromAddressLine(const std::string& line, const std::string& fallback);

// The panel record of a builder.
Value panelRecord(const TopicStep& step, Value markup, Value caption);

// The caption of a step: its topic's Title (KeyError when the topic was not found).
std::string titleOf(const TopicStep& step);
// A detail text of a step's topic ("Data", "Type", ...).
std::string detailOf(const TopicStep& step, const char* field);

}  // namespace domivo::handler::screensaver
