// The screen-saver handler ("handler.ScreenSaverHandler"): one method, getDisplayPanel, which picks
// the panel builder for a topic, and the builders themselves. The calendar handler's older panel entry
// and its printable forecast are answered here too (displayPanel with its PanelOptions,
// printableForecast), so that the panels have one set of builders.
//
// A panel record is a list: the topic and subtopic to ask for next, the markup (the command line for
// the application panel), the display time in milliseconds (the Duration text of the definition file,
// or an integer where a builder sets its own), the caption, and for the application and bookmarks
// panels a marker saying what the third value holds.
//
// Failure convention: on the screen saver's own entry every builder's failure reaches the entry's edge,
// which writes "kind ==> text" to the console and answers nothing; the gallery also writes its own
// error line, to the console and the application log. An entry with a builder edge (the calendar's)
// reports each builder's failure there, with the builder's name in the error line.
//
// Thread rule: requests run one at a time with odb::storeMutex() held by the request dispatcher (the
// household's address is read from the set-up pages); the handler keeps no state between requests.
// No builder fetches: the topic files and the feeds are fetched on the feeds' refresh worker
// (feeds/feed_refresher.h), and a builder shows the files as the last refresh left them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "applog/app_log.h"
#include "base/value.h"
#include "handler/handler.h"
#include "handler/screensaver/feeds/traffic_incidents.h"
#include "handler/screensaver/topic_files.h"

namespace domivo::handler::screensaver {

// Which page a panel entry serves.
enum class PanelStyle {
  // The screen saver: every topic; the next topic from the definition file and the play list (fetched
  // when stale) and written to the application log.
  kScreenSaver,
  // The calendar page: the next topic from the topics file alone, with each builder's own display time
  // when the file gives none; the page's own markup of the photo, incident and airport panels; the
  // weather topic as the household's current conditions; the album, gallery, page, application and
  // bookmarks topics show a photo. A topic left empty keeps the subtopic sent.
  kCalendarPage,
};

// What sets a panel entry apart; the builders are the same for every entry.
struct PanelOptions {
  PanelStyle style = PanelStyle::kScreenSaver;
  // The topic shown when the client sends none.
  std::string_view defaultTopic = "album1";
  // The zip code of the incident feed when the household's address line gives none.
  std::string_view incidentZipFallback = feeds::kOutsideCaliforniaZip;
  // Where each builder's failure is reported, the builder's name making its error line. Without one,
  // a builder's failure reaches the entry's edge ("kind ==> text" alone, to the console).
  std::optional<FailureEdge> builderEdge;
};

// The screen saver's own entry (getDisplayPanel).
inline constexpr PanelOptions kScreenSaverPanels{};

// What a builder is asked for.
struct PanelRequest {
  std::string topic;
  std::string subtopic;
  Value folders;  // the selected folders of the album topics (a map; empty when not sent)
  const PanelOptions* options = &kScreenSaverPanels;
  // The display time when the topic files give none (0: the rule's own default).
  int64_t fallbackMs = 0;
};

class ScreenSaverHandler : public Handler {
 public:
  // householdAddressLine: the household's second address line (town, state and zip code); by default
  // read from the set-up page "familyinfo" (REQUIRES: odb::storeMutex() held when called).
  explicit ScreenSaverHandler(std::function<std::string()> householdAddressLine = {});

  Value processRequest(const std::string& methodName, const Value& args) override;

  // args: [topic, subtopic] or [topic, subtopic, folders]. The panel record, or nothing.
  Value getDisplayPanel(const Value& args);

  // The panel of topic and subtopic as the entry of options builds it (no folders selected): the panel
  // record (the calendar page's weather topic: the summary text), or nothing after a failure report.
  Value displayPanel(const std::string& topic, const std::string& subtopic, const PanelOptions& options);

  // The forecast rows of the household's address line (feeds::WeatherFeed::GetWeatherForWeek), or
  // nothing after "kind ==> text" to the console.
  Value printableForecast() REQUIRES(odb::storeMutex());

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
  // The calendar page's weather: the current conditions of the household's zip code, or nothing after
  // the feed logged its failure.
  Value getWeatherSummary(const PanelRequest& r) REQUIRES(odb::storeMutex());

  // The next-topic rule over the configured files, writing the next topic to the application log.
  TopicStep getNextTopic(const std::string& topic, const std::string& subtopic, int64_t fallbackMs);

 private:
  // The panel record of a request, inside the builder edge of its options; throws what a builder
  // without that edge throws.
  Value buildPanel(PanelRequest request);
  // The next topic of a request by the rule of its entry's style.
  TopicStep stepFor(const PanelRequest& r);

  // ---- constant after construction ----
  std::function<std::string()> householdAddressLine_;
  // ---- has its own synchronization ----
  applog::Log log_App;
};

// The household's second address line from the set-up page "familyinfo" (its AddArr). Throws when the
// page or the line is missing. REQUIRES: odb::storeMutex() held.
std::string familyAddressLine() REQUIRES(odb::storeMutex());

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
