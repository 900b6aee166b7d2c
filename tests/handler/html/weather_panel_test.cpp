#include "handler/html/weather_panel.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace domivo::handler::html {
namespace {

// The arguments go into the XML as they are, so a text with markup characters must be passed
// already escaped.
std::string forecast(const std::string& period, const std::string& hi, const std::string& text) {
  return "<forecast><period>" + period + "</period><periodCondition>Sunny " + period +
         "</periodCondition><periodHi>" + hi + "</periodHi><periodLo>20</periodLo><periodImage>img/" +
         period + ".gif</periodImage><periodText>" + text + "</periodText></forecast>";
}

const std::string kCurrent =
    "<current><Condition>Fair &amp; "
    "mild</Condition><Visibility>10</Visibility><FeelsLike>31</FeelsLike></current>";

// Built from kCurrent, which must therefore stay defined above it. Tue has an empty high and a
// text with escaped tags, for the box test below.
const std::string kFile = "<?xml version=\"1.0\"?><root><weather>" + forecast("Mon", "35", "Bright.") +
                          forecast("Tue", "", "Cloudy &lt;b&gt;later&lt;/b&gt;.") +
                          forecast("Wed", "40", "Rain.") + kCurrent + "</weather></root>";

TEST(WeatherPanel, ShownPeriodAndNextSubtopic) {
  struct Case {
    std::string subtopic, shown, next;
  };
  // An empty subtopic selects the first period. Each period names its follower, so repeated use
  // walks from Mon to Wed and stays there.
  const Case cases[] = {
      {"", "Mon", "Tue"},    {"Mon", "Mon", "Tue"},
      {"Tue", "Tue", "Wed"}, {"Wed", "Wed", "Wed"},  // the last period names itself again
      {"Fri", "Fri", "Fri"},                         // no such period: the subtopic stays
  };
  for (const Case& c : cases) {
    const WeatherPanel panel = weatherPanel(kFile, "weather", c.subtopic);
    EXPECT_EQ(panel.nextSubtopic, c.next) << c.subtopic;
    EXPECT_NE(panel.markup.find("<center>" + c.shown + "<img src='"), std::string::npos) << c.subtopic;
  }
}

TEST(WeatherPanel, ExactBoxesWithEscapedTexts) {
  const WeatherPanel panel = weatherPanel(kFile, "weather", "Tue");
  const std::string forecastBox =
      "<div id = 'forecast' style='position:absolute;overflow:none;height=100;width=84;top:0;left:85;border: "
      "1px; "
      "border-style:solid;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
      "font-weight:bold;'>"
      "<center>FORECAST<br><font style='font-size: 10pt'>Sunny Tue</font><br><font style='font-size: "
      "12pt'><br>20"
      "</font></center></div>";
  // The empty high leaves no text of its own: the low of 20 follows directly after the line break.
  EXPECT_NE(panel.markup.find(forecastBox), std::string::npos) << panel.markup;  // empty high
  // The XML parser turns "&amp;" into a plain "&", so it must be escaped again on the way into the
  // markup.
  EXPECT_NE(panel.markup.find("<center>CURRENTLY<br>Fair &amp; mild<br></center></div>"), std::string::npos);
  EXPECT_NE(panel.markup.find("<center>Cloudy &lt;b&gt;later&lt;/b&gt;.</center></div>"), std::string::npos);
  // Guards against the decoded tag reaching the page anywhere, not just in the text box.
  EXPECT_EQ(panel.markup.find("<b>later"), std::string::npos);
}

TEST(WeatherPanel, SubtopicOfNoPeriodIsEscapedLikeStoredTexts) {
  const std::string evil = "<img src=x onerror='alert(1)'>&";
  const WeatherPanel panel = weatherPanel(kFile, "weather", evil);
  EXPECT_EQ(panel.nextSubtopic, evil);  // a value, not markup
  EXPECT_NE(panel.markup.find("<center>&lt;img src=x onerror=&#39;alert(1)&#39;&gt;&amp;<img src='"),
            std::string::npos)
      << panel.markup;
  EXPECT_EQ(panel.markup.find("<img src=x"), std::string::npos);
}

TEST(WeatherPanel, MissingPartsFail) {
  // Visibility is left out while the other two values are present. A missing element or section is
  // a KeyError; text that cannot be parsed as XML is an IOError.
  const std::string noVisibility =
      "<weather>" + forecast("Mon", "1", "x") +
      "<current><Condition>c</Condition><FeelsLike>1</FeelsLike></current></weather>";
  const std::string noCurrent = "<weather>" + forecast("Mon", "1", "x") + "</weather>";
  EXPECT_THROW(weatherPanel(noVisibility, "weather", ""), KeyError);
  EXPECT_THROW(weatherPanel(noCurrent, "weather", ""), KeyError);
  EXPECT_THROW(weatherPanel("<other/>", "weather", ""), KeyError);
  EXPECT_THROW(weatherPanel("not xml <", "weather", ""), IOError);
}

}  // namespace
}  // namespace domivo::handler::html
