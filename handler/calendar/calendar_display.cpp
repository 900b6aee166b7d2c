// The calendar handler's screen-saver entries: its older panel entry, which works from the topics file
// (no play list, no fetch), and the printable forecast. The markup and the feeds are the screen-saver
// handler's; only the few differences of this entry live here.
#include <string_view>

#include "base/clock.h"
#include "base/errors.h"
#include "conf/config.h"
#include "handler/calendar/calendar_handler.h"
#include "handler/screensaver/feeds/airport_status.h"
#include "handler/screensaver/feeds/feed_fetch.h"
#include "handler/screensaver/feeds/traffic_incidents.h"
#include "handler/screensaver/feeds/weather.h"
#include "handler/screensaver/panel_markup.h"
#include "handler/screensaver/picture_folders.h"
#include "handler/screensaver/screen_saver_handler.h"
#include "handler/screensaver/topic_files.h"
#include "handler/setup/setup_handler.h"

namespace domivo::handler::calendar {
namespace {

namespace ss = screensaver;

constexpr const char* kDefaultTopic = "photo";

// Fallback display times of this entry's builders, in milliseconds.
constexpr int64_t kTrafficVideoMs = 120000;
constexpr int64_t kTrafficCamMs = 120000;
constexpr int64_t kFeedMs = 8000;
constexpr int64_t kTvMs = 180000;
constexpr int64_t kEarthMs = 15000;
constexpr int64_t kPhotoMs = 20000;

std::string errorLine(std::string_view method) {
  return "error :   class   calendar handler ;method    " + std::string(method) + " ; ";
}

ss::TopicStep nextTopic(const std::string& topic, const std::string& subtopic, int64_t fallbackMs) {
  conf::Config config = conf::current();
  return ss::nextTopicFromTopicsText(ss::readPrefsFile(config.topicsFile, "topics.xml"), topic, subtopic,
                                     fallbackMs);
}

std::string textArg(const Value& v) { return v.isString() ? v.asString() : v.str(); }

constexpr const char* kWeatherZipFallback = "01581";

// The household's zip code (ZipCode of the set-up page "familyinfo") when it has at least 5
// characters, else fallback.
std::string householdZip(const char* fallback) {
  try {
    Value page = setup::SetupHandler().getPageDetails(Value("familyinfo"));
    if (page.isMap()) {
      Value zip = page.asMap()->get(Value("ZipCode"), Value());
      if (zip.isString() && zip.asString().size() >= 5) return zip.asString();
    }
  } catch (const std::exception&) {
  }
  return fallback;
}

// A failure report of the print forecast: "kind ==> text" alone.
void consoleOnly(const std::string& line) {
  if (!line.empty()) toConsole(line);
}

}  // namespace

Value CalendarHandler::getDisplayPanel(const Value& topicArg, const Value& subtopicArg) {
  std::string topic = textArg(topicArg);
  std::string subtopic = textArg(subtopicArg);
  if (topic.empty()) topic = kDefaultTopic;

  // Runs one builder inside its failure edge: the failure to the console and the application log.
  auto build = [&](std::string_view method, auto&& body) -> Value {
    auto sink = [this](const std::string& line) {
      toConsole(line);
      log_App.write(line);
    };
    return guarded(sink, errorLine(method), body);
  };

  if (topic == "weather") {
    // The summary logs its own failures and answers nothing.
    return ss::feeds::WeatherFeed(conf::current(), log_App)
        .GetWeatherFromNOAAFor(householdZip(kWeatherZipFallback));
  }
  if (topic == "trafficincidents") {
    return build("getTrafficIncidentsPanel", [&]() -> Value {
      ss::TopicStep step = nextTopic(topic, subtopic, kFeedMs);
      conf::Config config = conf::current();
      ss::feeds::TrafficFeed(config).refreshIfStale(
          ss::zipFromAddressLine(ss::familyAddressLine(), kWeatherZipFallback));
      std::string fileText;
      if (ss::feeds::fileAgeSeconds(config.trafficIncidentsFile)) {
        fileText = ss::feeds::readWholeFile(config.trafficIncidentsFile);
      }
      bool incidents = false;
      std::string markup = ss::feeds::incidentsMarkup(fileText, true, incidents);
      if (incidents) step.displayTime = ss::feeds::kIncidentsDisplayMs;
      return ss::panelRecord(step, markup, ss::titleOf(step));
    });
  }
  if (topic == "airport") {
    return build("getAirportPanel", [&]() -> Value {
      ss::TopicStep step = nextTopic(topic, subtopic, kFeedMs);
      conf::Config config = conf::current();
      ss::feeds::refreshAirportStatus(config);
      bool delays = false;
      std::string markup =
          ss::feeds::airportMarkup(ss::feeds::readWholeFile(config.airportFile), true, delays);
      if (delays) step.displayTime = ss::feeds::kAirportDisplayMs;
      return ss::panelRecord(step, markup, ss::titleOf(step));
    });
  }
  if (topic == "traffic") {
    return build("getTrafficPanel", [&]() -> Value {
      ss::TopicStep step = nextTopic(topic, subtopic, kTrafficVideoMs);
      conf::Config config = conf::current();
      return ss::panelRecord(step,
                             ss::trafficVideoMarkup(config.mediaPlayerCodebaseUrl, config.trafficStreamUrl),
                             ss::titleOf(step));
    });
  }
  if (topic.starts_with("Trafficcam")) {
    return build("getTrafficCamPanel", [&]() -> Value {
      ss::TopicStep step = nextTopic(topic, subtopic, kTrafficCamMs);
      std::string markup =
          ss::trafficCamMarkup(ss::detailOf(step, "Type"), ss::detailOf(step, "Data"),
                               conf::get(&conf::Config::mediaPlayerCodebaseUrl), clock::now());
      return ss::panelRecord(step, markup, ss::titleOf(step));
    });
  }
  if (topic == "tv" || topic == "earthlight") {
    bool tv = topic == "tv";
    return build(tv ? "getTVPanel" : "getEarthDaylightMap", [&]() -> Value {
      ss::TopicStep step = nextTopic(topic, subtopic, tv ? kTvMs : kEarthMs);
      std::string file = conf::get(tv ? &conf::Config::TVFile : &conf::Config::nistFile);
      return ss::panelRecord(step, ss::feeds::readWholeFile(file), ss::titleOf(step));
    });
  }
  return build("getPhotoPanel", [&]() -> Value {
    ss::TopicStep step = nextTopic(topic, subtopic, kPhotoMs);
    std::string picture = ss::pickRandom(ss::photoPictures(conf::get(&conf::Config::defaultImageDir)));
    return ss::panelRecord(step, ss::calendarPhotoMarkup(picture), ss::titleOf(step));
  });
}

Value CalendarHandler::getWeatherDetailsForPrint() {
  return guarded(consoleOnly, "", [&]() -> Value {
    return ss::feeds::WeatherFeed(conf::current(), log_App).GetWeatherForWeek(ss::familyAddressLine());
  });
}

}  // namespace domivo::handler::calendar
