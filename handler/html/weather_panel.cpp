/*
 * Turns the weather file's XML into four positioned boxes of markup and works out which period
 * comes next. The file is parsed afresh on each call, the topic element is located, and one pass
 * over its forecasts collects the shown period and the name after it. The current conditions are
 * read next, and only then is the markup joined, so a missing element throws before any panel
 * exists.
 */
#include "handler/html/weather_panel.h"

#include <pugixml.hpp>

#include "base/errors.h"
#include "base/text.h"

namespace domivo::handler::html {
namespace {

constexpr const char* kPhotoOpen =
    "<div id = 'photo' style='position:absolute;overflow:none;height=100;width=84;top:0;left:0;border: 1px; "
    "border-style: solid;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
    "font-weight:bold; '>"
    "<center>";
constexpr const char* kPhotoImage = "<img src='";
constexpr const char* kPhotoClose = "' width='80'></center></div>";
constexpr const char* kForecastOpen =
    "<div id = 'forecast' style='position:absolute;overflow:none;height=100;width=84;top:0;left:85;border: "
    "1px; "
    "border-style:solid;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
    "font-weight:bold;'>"
    "<center>FORECAST<br><font style='font-size: 10pt'>";
constexpr const char* kForecastTemperatures = "</font><br><font style='font-size: 12pt'>";
constexpr const char* kForecastClose = "</font></center></div>";
constexpr const char* kCurrentOpen =
    "<div id = 'current' style='position:absolute;overflow:none;height=100;width=84;top:0;left:169;border: "
    "1px; "
    "border-style:solid;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
    "font-weight:bold;'>"
    "<center>CURRENTLY<br>";
constexpr const char* kCurrentClose = "<br></center></div>";
constexpr const char* kScrollOpen =
    "<div id = 'scrolltext' "
    "style='position:absolute;overflow:auto;height=100;width=100%;top:101;left:0;border: "
    "1px; border-style:dashed;border-color:green;font-family: verdana;color:limegreen;font-size:8pt; "
    "font-weight:bold;'><center>";
constexpr const char* kScrollClose = "</center></div>";

// The escaped text of the child element (empty for an empty or missing one).
std::string childText(const pugi::xml_node& node, const char* name) {
  return htmlEscape(node.child(name).text().get());
}

// Turns pugixml's empty handle for a missing child into a KeyError, where childText() would
// quietly give an empty text.
pugi::xml_node required(const pugi::xml_node& node, const char* name) {
  pugi::xml_node child = node.child(name);
  if (!child) throw KeyError(name);
  return child;
}

}  // namespace

WeatherPanel weatherPanel(std::string_view fileText, const std::string& topic, const std::string& subtopic) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(fileText.data(), fileText.size());
  if (!parsed) throw IOError(std::string("the weather file is no XML document: ") + parsed.description());
  // The search walks the whole tree depth first, so the topic element may sit at any level and the
  // first one with that name wins.
  const pugi::xml_node top = doc.find_node(
      [&](const pugi::xml_node& n) { return n.type() == pugi::node_element && topic == n.name(); });
  if (!top) throw KeyError(topic);

  std::string period = subtopic;
  // Starting from subtopic keeps next unchanged when the shown period is last or no period
  // matches. With Mon, Tue and Wed, "Tue" gives next "Wed", "Wed" gives "Wed", and an empty
  // subtopic shows Mon with next "Tue".
  std::string next = subtopic;
  std::string condition, high, low, image, text;
  bool shown = false;
  for (pugi::xml_node forecast : top.children("forecast")) {
    const std::string name = forecast.child("period").text().get();
    if (shown) {
      next = name;  // the forecast after the shown one names the next period
      break;
    }
    if (period.empty()) period = next = name;  // an empty subtopic stands for the first period
    if (name != period) continue;
    shown = true;
    condition = childText(forecast, "periodCondition");
    high = childText(forecast, "periodHi");
    low = childText(forecast, "periodLo");
    image = childText(forecast, "periodImage");
    text = childText(forecast, "periodText");
  }

  const pugi::xml_node current = required(top, "current");
  const std::string currently = htmlEscape(required(current, "Condition").text().get());
  // The values are not used; these two calls only enforce that the elements are present.
  required(current, "Visibility");
  required(current, "FeelsLike");

  WeatherPanel panel;
  panel.nextSubtopic = next;
  // The period is escaped only here because the loop compares it with raw names from the file; the
  // other texts were escaped when childText() read them.
  panel.markup = kPhotoOpen + htmlEscape(period) + kPhotoImage + image + kPhotoClose;
  panel.markup += kForecastOpen + condition + kForecastTemperatures + high + "<br>" + low + kForecastClose;
  panel.markup += kCurrentOpen + currently + kCurrentClose;
  panel.markup += kScrollOpen + text + kScrollClose;
  return panel;
}

}  // namespace domivo::handler::html
