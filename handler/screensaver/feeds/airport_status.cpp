#include "handler/screensaver/feeds/airport_status.h"

#include <pugixml.hpp>

#include "base/failure.h"
#include "base/text.h"
#include "handler/screensaver/feeds/feed_fetch.h"
#include "handler/screensaver/xml_lookup.h"

namespace domivo::handler::screensaver::feeds {
namespace {

constexpr const char* kStatusPath = "/flyfaa/xmlAirportStatus.jsp";
constexpr const char* kRefreshKey = "airport status";

// Opens a div that airportMarkup closes at its end for the full panel only; the calendar variant
// never opens it.
constexpr const char* kFrameOpen =
    "<div id = 'photo' style='position:absolute;overflow:none;height=100%;width=100%; "
    "background:black;top:0;left:0;"
    "border: 1px; border-style: solid;border-color:green;font-family: verdana; color:limegreen; "
    "font-size:8pt; "
    "font-weight:bold;' >";
constexpr const char* kTitleRow =
    "<tr><td width='100%' colspan='3' bgcolor='red'><font style='font-size: 9pt;'><b>AIRPORT STOPS & "
    "DELAYS</b>"
    "</font></td></tr>";
// Leaves a marquee, a table, a row, a cell and an inner table open. kScrollerClose ends them in
// reverse order, so the two strings have to change together.
constexpr const char* kScroller =
    "<marquee onmouseover='this.stop();' onmouseout='this.start();' direction='up'scrollamount='1' "
    "scrolldelay='60'><table><tr><td align='center'><table style='border: 1px;'>";
constexpr const char* kColumnHeads =
    "<tr><td><font style='color: limegreen;font-size: 9pt;'>Airport</font></td>"
    "<td><font style='color: limegreen;font-size: 9pt;'>Avg Delay</font></td>"
    "<td><font style='color: limegreen;font-size: 9pt;'>Max Delay</font></td></tr>";
constexpr const char* kScrollerClose = "</table></td></tr></table></marquee>";
constexpr const char* kNoDelaysRow =
    "<tr><td colspan='2'><font style='color: green; font-weight:bold;'>NO DELAYS OR "
    "STOPS</font></td></tr></table>";

std::string sectionRow(const char* title, const char* background) {
  return std::string("<tr><td colspan='3' style='background-color: ") + background + ";'><b>" + title +
         "</b></td></tr>";
}

// A stopped airport has no delay figures, so the word STOPPED spans the two columns that delayRow
// fills with times.
std::string stoppedRow(const std::string& airport) {
  return "<tr><td><font style='color: red;font-size: 9pt;'>" + airport +
         "</font></td><td colspan='2'><font style='color: red;font-size: 9pt;'>STOPPED</font></td></tr>";
}

std::string lineRow(const std::string& label, const std::string& text) {
  return "<tr><td colspan='3'>" + label + text + "</td></tr>";
}

std::string reasonRow(const std::string& reason) {
  return "<tr><td colspan='3' style='background-color: powderblue;'>Reason:" + reason + "</td></tr>";
}

// The three cells line up with the three headings of kColumnHeads.
std::string delayRow(const std::string& airport, const std::string& first, const std::string& second) {
  return "<tr><td>" + airport + "</td><td>" + first + "</td><td>" + second + "</td></tr>";
}

// A text of the document, made safe to show as text.
std::string shown(pugi::xml_node parent, const char* name) { return htmlEscape(childText(parent, name)); }

// Names are matched by prefix, so "Ground Stop Programs" takes the first branch. A name that
// matches no branch gives an empty string, and the panel simply shows no section for it.
std::string delayTypeRows(pugi::xml_node delayType) {
  std::string name = childText(delayType, "Name");
  std::string rows;
  if (name.starts_with("Ground Stop")) {
    rows += sectionRow("Ground Stops", "limegreen");
    // The list is looked up inside this Delay_type element, so programs that belong to another
    // element do not appear under this heading.
    for (pugi::xml_node p : descendants(firstDescendant(delayType, "Ground_Stop_List"), "Program")) {
      rows += stoppedRow(shown(p, "ARPT")) + lineRow("End Time:", shown(p, "End_Time")) +
              reasonRow(shown(p, "Reason"));
    }
  } else if (name.starts_with("Ground Delay")) {
    rows += sectionRow("Ground Delays", "green");
    for (pugi::xml_node d : descendants(firstDescendant(delayType, "Ground_Delay_List"), "Ground_Delay")) {
      rows += delayRow(shown(d, "ARPT"), shown(d, "Avg"), shown(d, "Max")) + reasonRow(shown(d, "Reason"));
    }
  } else if (name.starts_with("General Arrival")) {
    rows += sectionRow("Departure/Arrival Delays", "green");
    for (pugi::xml_node d :
         descendants(firstDescendant(delayType, "Arrival_Departure_Delay_List"), "Delay")) {
      // Airport and reason are read once per Delay and repeated for each Arrival_Departure below
      // it: a Delay with one arrival and one departure entry gives two delay rows, each followed
      // by the same reason row.
      std::string airport = shown(d, "ARPT");
      std::string reason = shown(d, "Reason");
      for (pugi::xml_node ad : descendants(d, "Arrival_Departure")) {
        childText(ad, "Trend");  // required, not shown
        rows += delayRow(airport, shown(ad, "Min"), shown(ad, "Max")) + reasonRow(reason);
      }
    }
  }
  // This stands apart from the chain above, but the four prefixes exclude each other, so at most
  // one section is written per call.
  if (name.starts_with("Airport Closures")) {
    rows += sectionRow("Ground Stops", "limegreen");
    for (pugi::xml_node a : descendants(firstDescendant(delayType, "Airport_Closure_List"), "Airport")) {
      rows += stoppedRow(shown(a, "ARPT")) + lineRow("From:", shown(a, "Start")) +
              lineRow("Reopen at:", shown(a, "Reopen")) + reasonRow(shown(a, "Reason"));
    }
  }
  return rows;
}

}  // namespace

// delays is set once the document has parsed and before any delay row is built. A throw while
// parsing therefore leaves the caller's value alone, and a later throw leaves it already changed.
std::string airportMarkup(const std::string& documentText, bool calendarStyle, bool& delays) {
  pugi::xml_document doc;
  parseXml(doc, documentText, "airport status file");
  std::string markup =
      calendarStyle ? "<center><table>" : std::string(kFrameOpen) + "<center><table>" + kTitleRow;
  // A document without this element is not an error here: the update time is left out, delayTypes
  // stays empty and the panel reports no delays.
  pugi::xml_node info = firstDescendant(doc, "AIRPORT_STATUS_INFORMATION");
  std::vector<pugi::xml_node> delayTypes;
  if (info) {
    markup += "<tr><td width='100%' colspan='3' bgcolor='red'><font style='font-size: 7pt;'><b>" +
              shown(info, "Update_Time") + "</b></font></td></tr></table>";
    delayTypes = descendants(info, "Delay_type");
  }
  delays = !delayTypes.empty();
  if (delays) {
    markup += std::string(kScroller) + kColumnHeads;
    for (pugi::xml_node delayType : delayTypes) {
      // An element without children is passed over because delayTypeRows would look for its Name.
      // It still counts for delays, so a document holding only such elements shows the column
      // headings and no rows.
      if (delayType.first_child()) markup += delayTypeRows(delayType);
    }
    markup += kScrollerClose;
  } else {
    markup += kNoDelaysRow;
  }
  return markup + (calendarStyle ? "</center>" : "</center></div>");
}

bool airportStatusStale(const conf::Config& config) {
  std::optional<double> age = fileAgeSeconds(config.airportFile);
  return !age || *age > kAirportMaxAgeSeconds;
}

void fetchAirportStatus(const conf::Config& config, const Deadline& deadline) {
  try {
    fetchToFile(config.airportServiceUrl + kStatusPath, config.airportFile, deadline.limits());
  } catch (const std::exception& e) {
    toConsole(describe(e));
  }
}

void refreshAirportStatus(const conf::Config& config) {
  if (!airportStatusStale(config)) return;
  refresher().request(kRefreshKey, [config](const Deadline& deadline) {
    // Looked at again: a refresh asked for twice over a slow fetch finds the file new.
    if (airportStatusStale(config)) fetchAirportStatus(config, deadline);
  });
}

}  // namespace domivo::handler::screensaver::feeds
