// The calendar handler's older panel entry, which the screen-saver handler builds for the calendar
// page: topics from the topics file alone with each builder's own display time, the page's photo
// markup, and each builder's failure reported under its own name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "conf/config.h"
#include "handler/calendar/calendar_handler.h"
#include "handler/screensaver/panel_markup.h"
#include "testing/store_fixture.h"

namespace domivo::handler::screensaver {
namespace {
namespace fs = std::filesystem;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

std::string topic(const char* id, const char* next, const char* type = "P", const char* data = "x") {
  return std::string("<Topic><ID>") + id + "</ID><Title>T-" + id + "</Title><Type>" + type +
         "</Type><Ddtr>0</Ddtr><Duration>1</Duration><Data>" + data + "</Data><Next>" + next +
         "</Next></Topic>";
}

class CalendarPanelsTest : public testsupport::StoreFileTest {
 protected:
  void SetUp() override {
    const std::string topics = "<Topics><Panel><Name>TopRightPanel</Name>" + topic("photo", "album1") +
                               topic("album1", "traffic") + topic("traffic", "Trafficcam1") +
                               topic("Trafficcam1", "tv", "OTHER") + topic("tv", "earthlight") +
                               topic("earthlight", "photo") + "</Panel></Topics>";
    std::ofstream(dir() / "topics.xml") << topics;
    fs::create_directories(dir() / "img" / "photos");
    std::ofstream(dir() / "img" / "photos" / "a.jpg") << "x";
    std::ofstream(dir() / "tv.html") << "<b>tv listing</b>";
    std::ofstream(dir() / "nist.html") << "<b>daylight</b>";
    conf::Config config = conf::current();
    config.topicsFile = (dir() / "topics.xml").string();
    config.defaultImageDir = (dir() / "img").string() + "/";
    config.TVFile = (dir() / "tv.html").string();
    config.nistFile = (dir() / "nist.html").string();
    config.mediaPlayerCodebaseUrl = "http://127.0.0.1/player";
    config.trafficStreamUrl = "mms://127.0.0.1/internetcam";
    conf::replace(config);
  }

  Value panel(const char* topicName, const char* subtopic = "") {
    testsupport::StoreLock lock;  // as the dispatcher holds it
    return calendar_.processRequest("getDisplayPanel", Value::newList({topicName, subtopic}));
  }

  calendar::CalendarHandler calendar_;
};

TEST_F(CalendarPanelsTest, EachBuilderKeepsItsOwnDisplayTimeAndThePagesMarkup) {
  const std::string photo = calendarPhotoMarkup("photos/a.jpg");
  struct Case {
    const char* topic;
    const char* next;
    int64_t displayMs;
    std::string markup;
    const char* caption;
  } cases[] = {
      {"", "album1", 20000, photo, "T-photo"},  // no topic: the photo topic
      {"photo", "album1", 20000, photo, "T-photo"},
      {"album1", "traffic", 20000, photo, "T-album1"},  // no albums on the calendar page: a photo
      {"traffic", "Trafficcam1", 120000,
       trafficVideoMarkup("http://127.0.0.1/player", "mms://127.0.0.1/internetcam"), "T-traffic"},
      // A camera of a kind that shows nothing: the frame alone, whatever the time.
      {"Trafficcam1", "tv", 120000, trafficCamMarkup("OTHER", "x", "http://127.0.0.1/player", 0),
       "T-Trafficcam1"},
      {"tv", "earthlight", 180000, "<b>tv listing</b>", "T-tv"},
      {"earthlight", "photo", 15000, "<b>daylight</b>", "T-earthlight"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    const Value record = panel(c.topic);
    ASSERT_TRUE(record.isList()) << record.repr();
    EXPECT_EQ(record, Value::newList({c.next, "", c.markup, c.displayMs, c.caption})) << record.repr();
  }
  // The calendar page does not write the next topic to the application log, as the screen saver does.
  for (const std::string& line : logTexts()) EXPECT_NE(line, "album1");
}

TEST_F(CalendarPanelsTest, ABuildersFailureGoesToConsoleAndLogUnderItsName) {
  fs::remove(dir() / "tv.html");
  CaptureStdout();
  EXPECT_TRUE(panel("tv").isNone());
  const std::string console = GetCapturedStdout();
  const std::string line = "error :   class   calendar handler ;method    getTVPanel ; ";
  EXPECT_NE(console.find("IOError ==> "), std::string::npos) << console;
  EXPECT_NE(console.find(line + "\n"), std::string::npos) << console;
  const auto lines = logTexts();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("IOError ==> ")) << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), line);
}

}  // namespace
}  // namespace domivo::handler::screensaver
