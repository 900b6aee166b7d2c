#include "handler/screensaver/screen_saver_handler.h"

#include <string_view>

#include "base/clock.h"
#include "base/errors.h"
#include "base/text.h"
#include "conf/config.h"
#include "handler/screensaver/feeds/airport_status.h"
#include "handler/screensaver/feeds/feed_fetch.h"
#include "handler/screensaver/feeds/traffic_incidents.h"
#include "handler/screensaver/panel_markup.h"
#include "handler/screensaver/picture_folders.h"
#include "handler/setup/setup_handler.h"

namespace domivo::handler::screensaver {
namespace {

constexpr const char* kGalleryErrorLine =
    "error :   class   screenSaverHandler ;method    getGalleryPanelEnd; ";
constexpr const char* kDefaultTopic = "album1";
constexpr const char* kGalleryConfigTopic = "photosaver";

// How a route's text is compared with the topic.
enum class Match { kExact, kPrefix };

struct Route {
  Match match;
  std::string_view text;
  Value (ScreenSaverHandler::*build)(const PanelRequest&);
};

// The topic tests in order; the first that matches chooses the builder, the photo panel takes the rest.
using H = ScreenSaverHandler;
constexpr Route kRoutes[] = {
    {Match::kExact, "airport", &H::getAirportPanel},
    {Match::kExact, "traffic", &H::getTrafficPanel},
    {Match::kPrefix, "album", &H::getAlbumPanel},
    {Match::kPrefix, "photosaver", &H::getAlbumPanel},
    {Match::kPrefix, "photoGallery", &H::getGalleryPanel},
    {Match::kPrefix, "Trafficcam", &H::getTrafficCamPanel},
    {Match::kExact, "trafficincidents", &H::getTrafficIncidentsPanel},
    {Match::kExact, "tv", &H::getTVPanel},
    {Match::kExact, "earthlight", &H::getEarthDaylightMap},
    {Match::kPrefix, "weather", &H::getWeatherPanel},
    {Match::kPrefix, "bookmarks", &H::getBookmarksPanel},
    {Match::kPrefix, "html", &H::getHtmlPanel},
    {Match::kPrefix, "App", &H::getAppPanel},
};

Value (ScreenSaverHandler::*builderFor(const std::string& topic))(const PanelRequest&) {
  for (const Route& route : kRoutes) {
    bool hit = route.match == Match::kExact ? topic == route.text : topic.starts_with(route.text);
    if (hit) return route.build;
  }
  return &H::getPhotoPanel;
}

// The console report of a failed builder: "kind ==> text" alone.
void consoleOnly(const std::string& line) {
  if (!line.empty()) toConsole(line);
}

std::string textArg(const Value& v) { return v.isString() ? v.asString() : v.str(); }

}  // namespace

std::string familyAddressLine() {
  setup::SetupHandler setup;
  Value page = setup.getPageDetails(Value("familyinfo"));
  if (!page.isMap()) throw KeyError("familyinfo");
  const Value& lines = page.asMap()->get(Value("AddArr"));
  return lines.asList()->at(1).asString();
}

std::string zipFromAddressLine(const std::string& line, const std::string& fallback) {
  size_t comma = line.find(',');
  if (line.size() < 8 || comma == std::string::npos) return fallback;
  std::string_view after = trim(std::string_view(line).substr(comma + 1));
  if (after.size() < 3) return "";
  return std::string(after.substr(3, 5));
}

Value panelRecord(const TopicStep& step, Value markup, Value caption) {
  return Value::newList(
      {step.nextTopic, step.nextSubtopic, std::move(markup), step.displayTime, std::move(caption)});
}

std::string detailOf(const TopicStep& step, const char* field) {
  return step.details.asMap()->get(Value(field)).asString();
}

std::string titleOf(const TopicStep& step) { return detailOf(step, "Title"); }

ScreenSaverHandler::ScreenSaverHandler(std::function<std::string()> householdAddressLine)
    : householdAddressLine_(householdAddressLine ? std::move(householdAddressLine) : familyAddressLine) {}

Value ScreenSaverHandler::processRequest(const std::string& methodName, const Value& args) {
  static const MethodTable<ScreenSaverHandler> methods{
      {"getDisplayPanel", &wholeList<&ScreenSaverHandler::getDisplayPanel>},
  };
  return methods.dispatch(*this, methodName, args);
}

Value ScreenSaverHandler::getDisplayPanel(const Value& args) {
  return guarded(consoleOnly, "", [&]() -> Value {
    const auto& list = args.asList();
    if (list->size() != 2 && list->size() != 3) {
      throw TypeError("getDisplayPanel takes 2 or 3 arguments (" + std::to_string(list->size()) + " given)");
    }
    PanelRequest request{textArg(list->at(0)), textArg(list->at(1)),
                         list->size() == 3 ? list->at(2) : Value::newMap()};
    if (request.topic.empty()) {
      request.topic = kDefaultTopic;
      request.subtopic.clear();
    }
    return (this->*builderFor(request.topic))(request);
  });
}

TopicStep ScreenSaverHandler::getNextTopic(const std::string& topic, const std::string& subtopic,
                                           int64_t fallbackMs) {
  TopicStep step = nextTopicFromFiles(conf::current(), kPanelName, topic, subtopic, fallbackMs, toConsole);
  log_App.write(step.nextTopic);
  return step;
}

Value ScreenSaverHandler::getPhotoPanel(const PanelRequest& r) {
  TopicStep step = getNextTopic(r.topic, r.subtopic, 0);
  std::string picture = pickRandom(photoPictures(conf::get(&conf::Config::defaultImageDir)));
  return panelRecord(step, photoMarkup(picture), titleOf(step));
}

Value ScreenSaverHandler::getAlbumPanel(const PanelRequest& r) {
  TopicStep step = getNextTopic(r.topic, r.subtopic, 0);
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
  auto sink = [this](const std::string& line) {
    toConsole(line);
    log_App.write(line);
  };
  Value record = guarded(sink, kGalleryErrorLine, [&]() -> Value {
    TopicStep step = getNextTopic(kGalleryConfigTopic, r.subtopic, 0);
    std::string profilesDir = conf::get(&conf::Config::profilesDir);
    std::vector<std::string> paths = galleryEntries(detailOf(step, "Data"), profilesDir);
    std::vector<GalleryEntry> entries;
    for (const std::string& path : paths) entries.push_back({path, galleryLabel(path, profilesDir)});
    std::string caption = paths.empty() ? "" : baseName(pickRandom(paths));
    step.nextTopic = r.topic;
    return panelRecord(step, galleryMarkup(entries), caption);
  });
  return record;
}

Value ScreenSaverHandler::getHtmlPanel(const PanelRequest& r) {
  TopicStep step = getNextTopic(r.topic, r.subtopic, 0);
  return panelRecord(step, frameMarkup(detailOf(step, "Data")), titleOf(step));
}

Value ScreenSaverHandler::getAppPanel(const PanelRequest& r) {
  TopicStep step = getNextTopic(r.topic, r.subtopic, 0);
  Value record = panelRecord(step, detailOf(step, "Data"), titleOf(step));
  record.asList()->append("App");
  return record;
}

Value ScreenSaverHandler::getTrafficPanel(const PanelRequest& r) {
  TopicStep step = getNextTopic(r.topic, r.subtopic, 0);
  conf::Config config = conf::current();
  return panelRecord(step, trafficVideoMarkup(config.mediaPlayerCodebaseUrl, config.trafficStreamUrl),
                     titleOf(step));
}

Value ScreenSaverHandler::getTrafficCamPanel(const PanelRequest& r) {
  TopicStep step = getNextTopic(r.topic, r.subtopic, 0);
  std::string markup = trafficCamMarkup(detailOf(step, "Type"), detailOf(step, "Data"),
                                        conf::get(&conf::Config::mediaPlayerCodebaseUrl), clock::now());
  return panelRecord(step, markup, titleOf(step));
}

Value ScreenSaverHandler::getTVPanel(const PanelRequest& r) {
  TopicStep step = getNextTopic(r.topic, r.subtopic, 0);
  return panelRecord(step, feeds::readWholeFile(conf::get(&conf::Config::TVFile)), titleOf(step));
}

Value ScreenSaverHandler::getEarthDaylightMap(const PanelRequest& r) {
  TopicStep step = getNextTopic(r.topic, r.subtopic, 0);
  return panelRecord(step, feeds::readWholeFile(conf::get(&conf::Config::nistFile)), titleOf(step));
}

Value ScreenSaverHandler::getBookmarksPanel(const PanelRequest& /*r*/) {
  std::string markup =
      bookmarksMarkup(readPrefsFile(conf::get(&conf::Config::screenSaverFile), "screenSaver.xml"));
  log_App.write("bookmarks");
  return Value::newList({"bookmarks", "", markup, 0, "Bookmarks", "bookmarks"});
}

Value ScreenSaverHandler::getWeatherPanel(const PanelRequest& r) {
  TopicStep step = getNextTopic(r.topic, r.subtopic, 0);
  std::string zip = detailOf(step, "Data");
  if (zip.starts_with("None")) zip = zipFromAddressLine(householdAddressLine_(), "01581");
  std::string address = conf::get(&conf::Config::weatherServiceUrl) +
                        "/zipcity.php?inputstring=" + feeds::encodeQueryValue(zip);
  return panelRecord(step, frameMarkup(address), titleOf(step));
}

Value ScreenSaverHandler::getTrafficIncidentsPanel(const PanelRequest& r) {
  TopicStep step = getNextTopic(r.topic, r.subtopic, 0);
  conf::Config config = conf::current();
  feeds::TrafficFeed(config).refreshIfStale(
      zipFromAddressLine(householdAddressLine_(), feeds::kOutsideCaliforniaZip));
  std::string fileText;
  if (feeds::fileAgeSeconds(config.trafficIncidentsFile))
    fileText = feeds::readWholeFile(config.trafficIncidentsFile);
  bool incidents = false;
  std::string markup = feeds::incidentsMarkup(fileText, false, incidents);
  if (incidents) step.displayTime = feeds::kIncidentsDisplayMs;
  return panelRecord(step, markup, titleOf(step));
}

Value ScreenSaverHandler::getAirportPanel(const PanelRequest& r) {
  TopicStep step = getNextTopic(r.topic, r.subtopic, 0);
  conf::Config config = conf::current();
  feeds::refreshAirportStatus(config);
  bool delays = false;
  std::string markup = feeds::airportMarkup(feeds::readWholeFile(config.airportFile), false, delays);
  if (delays) step.displayTime = feeds::kAirportDisplayMs;
  return panelRecord(step, markup, titleOf(step));
}

}  // namespace domivo::handler::screensaver
