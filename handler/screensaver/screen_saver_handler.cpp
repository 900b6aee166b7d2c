#include "handler/screensaver/screen_saver_handler.h"

#include <optional>
#include <string_view>

#include "base/clock.h"
#include "base/errors.h"
#include "base/text.h"
#include "conf/config.h"
#include "domain/calendar/family.h"
#include "domain/store_token.h"
#include "handler/screensaver/feeds/airport_status.h"
#include "handler/screensaver/feeds/feed_fetch.h"
#include "handler/screensaver/feeds/traffic_incidents.h"
#include "handler/screensaver/feeds/weather.h"
#include "handler/screensaver/panel_markup.h"
#include "handler/screensaver/picture_folders.h"
#include "handler/setup/setup_handler.h"

namespace domivo::handler::screensaver {
namespace {

// The entry's edge: "kind ==> text" alone, to the console.
constexpr FailureEdge kEntryEdge{Report::kConsole, ""};
// The gallery's own: "error :   class   screenSaverHandler ;method    getGalleryPanelEnd; " to the
// console and the application log.
constexpr FailureEdge kGalleryEdge{Report::kConsoleAndLog, "error :   class   screenSaverHandler ;method    ",
                                   "; "};
// The gallery reads its configuration from this topic whatever topic was asked for.
constexpr const char* kGalleryConfigTopic = "photosaver";

// The household zip code when the set-up pages give none.
constexpr const char* kHouseholdZipFallback = "01581";
// The calendar page's display time of the photo panel (every topic without a route) when the topics
// file gives none, in milliseconds.
constexpr int64_t kCalendarPhotoMs = 20000;

// How a route's text is compared with the topic.
enum class Match { kExact, kPrefix };

using H = ScreenSaverHandler;
using Builder = Value (ScreenSaverHandler::*)(const PanelRequest&);

struct Route {
  Match match;
  std::string_view text;
  Builder build;
  // The builder's name, as an error line of a builder edge shows it.
  std::string_view name;
  // On the calendar page: the builder's display time when the topics file gives none; nothing when
  // the calendar page does not have the route.
  std::optional<int64_t> calendarMs;
  // Whether the screen saver's own entry has the route.
  bool screenSaver = true;
};

// The topic tests in order; the first that matches chooses the builder, the photo panel takes the rest.
constexpr Route kRoutes[] = {
    {Match::kExact, "airport", &H::getAirportPanel, "getAirportPanel", 8000},
    {Match::kExact, "traffic", &H::getTrafficPanel, "getTrafficPanel", 120000},
    {Match::kPrefix, "album", &H::getAlbumPanel, "getAlbumPanel", std::nullopt},
    {Match::kPrefix, "photosaver", &H::getAlbumPanel, "getAlbumPanel", std::nullopt},
    {Match::kPrefix, "photoGallery", &H::getGalleryPanel, "getGalleryPanel", std::nullopt},
    {Match::kPrefix, "Trafficcam", &H::getTrafficCamPanel, "getTrafficCamPanel", 120000},
    {Match::kExact, "trafficincidents", &H::getTrafficIncidentsPanel, "getTrafficIncidentsPanel", 8000},
    {Match::kExact, "tv", &H::getTVPanel, "getTVPanel", 180000},
    {Match::kExact, "earthlight", &H::getEarthDaylightMap, "getEarthDaylightMap", 15000},
    {Match::kExact, "weather", &H::getWeatherSummary, "getWeatherSummary", 0, false},
    {Match::kPrefix, "weather", &H::getWeatherPanel, "getWeatherPanel", std::nullopt},
    {Match::kPrefix, "bookmarks", &H::getBookmarksPanel, "getBookmarksPanel", std::nullopt},
    {Match::kPrefix, "html", &H::getHtmlPanel, "getHtmlPanel", std::nullopt},
    {Match::kPrefix, "App", &H::getAppPanel, "getAppPanel", std::nullopt},
};
constexpr Route kPhotoRoute{Match::kPrefix, "", &H::getPhotoPanel, "getPhotoPanel", kCalendarPhotoMs};

const Route& routeFor(const std::string& topic, PanelStyle style) {
  for (const Route& route : kRoutes) {
    bool has = style == PanelStyle::kCalendarPage ? route.calendarMs.has_value() : route.screenSaver;
    bool hit = route.match == Match::kExact ? topic == route.text : topic.starts_with(route.text);
    if (has && hit) return route;
  }
  return kPhotoRoute;
}

bool calendarPage(const PanelRequest& r) { return r.options->style == PanelStyle::kCalendarPage; }

// The household's zip code (the family's) when it has at least 5 characters, else fallback.
std::string householdZip(const domain::StoreToken& store, const char* fallback) REQUIRES(odb::storeMutex()) {
  try {
    std::string zip = domain::calendar::readFamily(store).zipCode;
    if (zip.size() >= 5) return zip;
  } catch (const std::exception&) {
  }
  return fallback;
}

}  // namespace

std::string familyAddressLine() {
  setup::SetupHandler setup;
  Value page = setup.getPageDetails(Value("familyinfo"));
  if (!page.isMap()) throw KeyError("familyinfo");
  // The reference points into page, which therefore has to stay alive until the line is copied
  // out.
  const Value& lines = page.asMap()->get(Value("AddArr"));
  return lines.asList()->at(1).asString();
}

// Expects the first comma to stand before a two-letter state. "Town, MA 01581" leaves "MA 01581"
// after the comma, and five characters from index 3 give "01581"; a longer code is cut to those
// five. The fallback is used for lines under eight characters or without a comma.
std::string zipFromAddressLine(const std::string& line, const std::string& fallback) {
  size_t comma = line.find(',');
  if (line.size() < 8 || comma == std::string::npos) return fallback;
  std::string_view after = trim(std::string_view(line).substr(comma + 1));
  // substr throws when its start lies past the end, so shorter remains return an empty text here,
  // not the fallback.
  if (after.size() < 3) return "";
  return std::string(after.substr(3, 5));
}

// The order of the elements is the contract: next topic, next subtopic, markup, display time,
// caption. Builders that add a sixth element put it at the end, so these positions hold for them
// too.
Value panelRecord(const TopicStep& step, Value markup, Value caption) {
  return Value::newList(
      {step.nextTopic, step.nextSubtopic, std::move(markup), step.displayTime, std::move(caption)});
}

std::string detailOf(const TopicStep& step, const char* field) {
  return step.details.asMap()->get(Value(field)).asString();
}

std::string titleOf(const TopicStep& step) { return detailOf(step, "Title"); }

// An empty function selects familyAddressLine. The source is only stored here and is called when a
// panel needs the address, so a later change of address is picked up without a new handler.
ScreenSaverHandler::ScreenSaverHandler(std::function<std::string()> householdAddressLine)
    : householdAddressLine_(householdAddressLine ? std::move(householdAddressLine) : familyAddressLine) {}

Value ScreenSaverHandler::processRequest(const std::string& methodName, const Value& args) {
  // The table is built at the first call and shared by later ones. getDisplayPanel receives its
  // arguments as one list because their number varies.
  static const MethodTable<ScreenSaverHandler> methods{
      {"getDisplayPanel", &wholeList<&ScreenSaverHandler::getDisplayPanel>},
  };
  return methods.dispatch(*this, methodName, args);
}

Value ScreenSaverHandler::getDisplayPanel(const Value& args) {
  return kEntryEdge.run("", [&]() -> Value {
    const auto& list = args.asList();
    if (list->size() != 2 && list->size() != 3) {
      throw TypeError("getDisplayPanel takes 2 or 3 arguments (" + std::to_string(list->size()) + " given)");
    }
    return buildPanel(
        {list->at(0).str(), list->at(1).str(), list->size() == 3 ? list->at(2) : Value::newMap()});
  });
}

Value ScreenSaverHandler::displayPanel(const std::string& topic, const std::string& subtopic,
                                       const PanelOptions& options) {
  return kEntryEdge.run("", [&] { return buildPanel({topic, subtopic, Value::newMap(), &options}); });
}

Value ScreenSaverHandler::buildPanel(PanelRequest request) {
  const PanelOptions& options = *request.options;
  if (request.topic.empty()) {
    request.topic = options.defaultTopic;
    if (options.style == PanelStyle::kScreenSaver) request.subtopic.clear();
  }
  const Route& route = routeFor(request.topic, options.style);
  if (options.style == PanelStyle::kCalendarPage) request.fallbackMs = *route.calendarMs;
  auto build = [&] { return (this->*route.build)(request); };
  return options.builderEdge ? options.builderEdge->run(route.name, build) : build();
}

Value ScreenSaverHandler::printableForecast() {
  return kEntryEdge.run("", [&]() REQUIRES(odb::storeMutex()) {
    return feeds::WeatherFeed(conf::current(), log_App).GetWeatherForWeek(familyAddressLine());
  });
}

TopicStep ScreenSaverHandler::getNextTopic(const std::string& topic, const std::string& subtopic,
                                           int64_t fallbackMs) {
  TopicStep step = nextTopicFromFiles(conf::current(), kPanelName, topic, subtopic, fallbackMs, toConsole);
  // Builders that come through here have their next topic logged; getBookmarksPanel does not and
  // writes its own entry.
  log_App.write(step.nextTopic);
  return step;
}

TopicStep ScreenSaverHandler::stepFor(const PanelRequest& r) {
  if (!calendarPage(r)) return getNextTopic(r.topic, r.subtopic, r.fallbackMs);
  return nextTopicFromTopicsText(readPrefsFile(conf::get(&conf::Config::topicsFile), "topics.xml"), r.topic,
                                 r.subtopic, r.fallbackMs);
}

Value ScreenSaverHandler::getPhotoPanel(const PanelRequest& r) {
  TopicStep step = stepFor(r);
  std::string picture = pickRandom(photoPictures(conf::get(&conf::Config::defaultImageDir)));
  return panelRecord(step, calendarPage(r) ? calendarPhotoMarkup(picture) : photoMarkup(picture),
                     titleOf(step));
}

Value ScreenSaverHandler::getAlbumPanel(const PanelRequest& r) {
  TopicStep step = stepFor(r);
  conf::Config config = conf::current();
  std::vector<std::string> pictures = albumPictures(detailOf(step, "Data"), r.folders, config.profilesDir);
  std::string picture = config.defaultPictureUrl;
  std::string caption;
  if (!pictures.empty()) {
    picture = pickRandom(pictures);
    caption = baseName(picture);
  }
  return panelRecord(step, albumMarkup(picture), caption);
}

Value ScreenSaverHandler::getGalleryPanel(const PanelRequest& r) {
  return kGalleryEdge.run("getGalleryPanelEnd", [&]() -> Value {
    TopicStep step = getNextTopic(kGalleryConfigTopic, r.subtopic, 0);
    std::string profilesDir = conf::get(&conf::Config::profilesDir);
    std::vector<std::string> paths = galleryEntries(detailOf(step, "Data"), profilesDir);
    std::vector<GalleryEntry> entries;
    for (const std::string& path : paths) entries.push_back({path, galleryLabel(path, profilesDir)});
    std::string caption = paths.empty() ? "" : baseName(pickRandom(paths));
    step.nextTopic = r.topic;
    return panelRecord(step, galleryMarkup(entries), caption);
  });
}

Value ScreenSaverHandler::getHtmlPanel(const PanelRequest& r) {
  TopicStep step = stepFor(r);
  return panelRecord(step, frameMarkup(detailOf(step, "Data")), titleOf(step));
}

Value ScreenSaverHandler::getAppPanel(const PanelRequest& r) {
  TopicStep step = stepFor(r);
  Value record = panelRecord(step, detailOf(step, "Data"), titleOf(step));
  record.asList()->append("App");
  return record;
}

Value ScreenSaverHandler::getTrafficPanel(const PanelRequest& r) {
  TopicStep step = stepFor(r);
  conf::Config config = conf::current();
  return panelRecord(step, trafficVideoMarkup(config.mediaPlayerCodebaseUrl, config.trafficStreamUrl),
                     titleOf(step));
}

Value ScreenSaverHandler::getTrafficCamPanel(const PanelRequest& r) {
  TopicStep step = stepFor(r);
  std::string markup = trafficCamMarkup(detailOf(step, "Type"), detailOf(step, "Data"),
                                        conf::get(&conf::Config::mediaPlayerCodebaseUrl), clock::now());
  return panelRecord(step, markup, titleOf(step));
}

Value ScreenSaverHandler::getTVPanel(const PanelRequest& r) {
  TopicStep step = stepFor(r);
  return panelRecord(step, feeds::readWholeFile(conf::get(&conf::Config::TVFile)), titleOf(step));
}

Value ScreenSaverHandler::getEarthDaylightMap(const PanelRequest& r) {
  TopicStep step = stepFor(r);
  return panelRecord(step, feeds::readWholeFile(conf::get(&conf::Config::nistFile)), titleOf(step));
}

Value ScreenSaverHandler::getBookmarksPanel(const PanelRequest& /*r*/) {
  std::string markup =
      bookmarksMarkup(readPrefsFile(conf::get(&conf::Config::screenSaverFile), "screenSaver.xml"));
  log_App.write("bookmarks");
  // Names itself as the next topic with a display time of 0, and fills all six positions by hand
  // since no step is looked up.
  return Value::newList({"bookmarks", "", markup, 0, "Bookmarks", "bookmarks"});
}

Value ScreenSaverHandler::getWeatherPanel(const PanelRequest& r) {
  TopicStep step = stepFor(r);
  std::string zip = detailOf(step, "Data");
  if (zip.starts_with("None")) zip = zipFromAddressLine(householdAddressLine_(), kHouseholdZipFallback);
  std::string address = conf::get(&conf::Config::weatherServiceUrl) +
                        "/zipcity.php?inputstring=" + feeds::encodeQueryValue(zip);
  return panelRecord(step, frameMarkup(address), titleOf(step));
}

Value ScreenSaverHandler::getTrafficIncidentsPanel(const PanelRequest& r) {
  TopicStep step = stepFor(r);
  conf::Config config = conf::current();
  feeds::TrafficFeed(config).refreshIfStale(
      zipFromAddressLine(householdAddressLine_(), std::string(r.options->incidentZipFallback)));
  std::string fileText;
  if (feeds::fileAgeSeconds(config.trafficIncidentsFile))
    fileText = feeds::readWholeFile(config.trafficIncidentsFile);
  bool incidents = false;
  std::string markup = feeds::incidentsMarkup(fileText, calendarPage(r), incidents);
  if (incidents) step.displayTime = feeds::kIncidentsDisplayMs;
  return panelRecord(step, markup, titleOf(step));
}

Value ScreenSaverHandler::getAirportPanel(const PanelRequest& r) {
  TopicStep step = stepFor(r);
  conf::Config config = conf::current();
  feeds::refreshAirportStatus(config);
  bool delays = false;
  std::string markup =
      feeds::airportMarkup(feeds::readWholeFile(config.airportFile), calendarPage(r), delays);
  if (delays) step.displayTime = feeds::kAirportDisplayMs;
  return panelRecord(step, markup, titleOf(step));
}

Value ScreenSaverHandler::getWeatherSummary(const PanelRequest& /*r*/) {
  return feeds::WeatherFeed(conf::current(), log_App)
      .GetWeatherFromNOAAFor(householdZip(domain::StoreToken::heldByDispatcher(), kHouseholdZipFallback));
}

}  // namespace domivo::handler::screensaver
