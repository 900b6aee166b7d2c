#include "handler/screensaver/feeds/traffic_incidents.h"

#include <charconv>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "base/errors.h"
#include "base/failure.h"
#include "base/text.h"
#include "handler/screensaver/feeds/feed_fetch.h"
#include "handler/screensaver/feeds/table_scraper.h"
#include "handler/screensaver/topic_files.h"
#include "handler/screensaver/xml_lookup.h"

namespace domivo::handler::screensaver::feeds {
namespace {

constexpr const char* kFailureLine = "----- exception in GetTrafficFor(zip) -----";
constexpr const char* kRefreshKey = "traffic incidents";
constexpr long kFirstCaliforniaZip = 90001;
constexpr long kLastCaliforniaZip = 96161;

// Area name of the zip-code file (lower case) -> the centre code.
const std::map<std::string, std::string, std::less<>>& centres() {
  // Built on the first call and shared afterwards. Keys have to be lower case, because
  // centreForZip lowers the area before the lookup.
  static const std::map<std::string, std::string, std::less<>> table{
      {"bakersfield", "BFCC"},    {"barstow", "BSCC"},    {"bay area", "GGCC"},
      {"bishop", "BICC"},         {"chico", "CHCC"},      {"el centro", "ECCC"},
      {"fresno", "FRCC"},         {"humboldt", "HMCC"},   {"indio", "IDCC"},
      {"los angeles", "LACC"},    {"merced", "MRCC"},     {"monterey", "MTCC"},
      {"orange county", "OCCC"},  {"cedding", "RDCC"},    {"sacramento", "STCC"},
      {"san bernardino", "INCC"}, {"san diego", "BOCC"},  {"san luis obispo", "SLCC"},
      {"stockton", "SKCC"},       {"susanville", "SUCC"}, {"truckee", "TKCC"},
      {"ukiah", "UKCC"},          {"ventura", "VTCC"},    {"yreka", "YKCC"},
  };
  return table;
}

// A plain split at commas: quotes have no meaning and stay in the fields, so a quoted text with a
// comma inside becomes two fields. An empty field after a last comma is dropped, so "a,b," gives
// two.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

constexpr const char* kLineEnd = "\r\n";

constexpr const char* kFrameOpen =
    "<div id = 'trafficIncidents' style='position:absolute;overflow:none;height=100%;width=100%; "
    "background:black;top:0;left:0;border: 1px; border-style: solid;border-color:green;font-family: lucida "
    "sans "
    "console, verdana; color:darkblue; font-size:8pt; font-weight:bold;' >";
constexpr const char* kTitleRow =
    "<tr><td width='100%' colspan='3' bgcolor='red'><font style='font-size: 9pt;'><b>TRAFFIC "
    "INCIDENTS</b></font>"
    "</td></tr>";
constexpr const char* kClosingRow =
    "<tr><td width='100%' colspan='3' bgcolor='red'><font style='font-size: "
    "7pt;'><b></b></font></td></tr></table>";
// Each scroller has its own closing string. This one opens a div inside the marquee and the
// calendar one does not, so exchanging the closing strings would unbalance the markup.
constexpr const char* kScroller =
    "<marquee onmouseover='this.stop();' onmouseout='this.start();' direction='up'scrollamount='1' "
    "scrolldelay='60' style='width:100%; height:100%'><div><table  height='98%'><tr><td align='center'>"
    "<table style='border: 1px;background-color: #EDEDEC;font-family: verdana; width:98% height:98%'>";
constexpr const char* kCalendarScroller =
    "<marquee onmouseover='this.stop();' onmouseout='this.start();' direction='up'scrollamount='1' "
    "scrolldelay='60'><table height='200'><tr><td align='center'>"
    "<table style='border: 1px;background-color: #EDEDEC;font-family: verdana;'>";
constexpr const char* kScrollerClose = "</table></td></tr></table></div></marquee>";
constexpr const char* kCalendarScrollerClose = "</table></td></tr></table></marquee>";
constexpr const char* kNoInfoRow =
    "<tr><td colspan='2'><font style='color: darkblue; font-weight:bold;'>NO INFO "
    "AVAILABLE</font></td></tr></table>";

}  // namespace

// The whole trimmed text has to be a number: " 94102 " is accepted, while "94102-1234" and an
// empty text throw. GetTrafficFor turns that throw into an empty result.
std::string GetState(const std::string& zip) {
  std::string_view digits = trim(zip);
  long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    throw ValueError("invalid literal for int(): " + zip);
  }
  return value >= kFirstCaliforniaZip && value <= kLastCaliforniaZip ? "CA" : "";
}

std::string centreForZip(const std::string& zip, const std::string& zipsFileText) {
  // This is no key of the centre table, so a zip code found on no line ends in the default branch
  // below.
  std::string area = "none";
  std::stringstream lines(zipsFileText);
  std::string line;
  while (std::getline(lines, line)) {
    // getline cuts at the line feed only, so a file with CRLF line ends leaves a carriage return
    // that would stick to the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields = fieldsOf(line);
    // The size test protects the read of fields[3] and skips short lines. The zip code is searched
    // for within the second field, so quotes around it do not matter, and the first matching line
    // wins.
    if (fields.size() > 3 && fields[1].find(zip) != std::string::npos) {
      area = fields[3];
      break;
    }
  }
  // A field such as "Bay Area", quotes included, becomes bay area here and gives GGCC.
  std::string name(trim(lowerAscii(area), "\""));
  auto it = centres().find(name);
  if (it == centres().end()) {
    toConsole("no communication centre for the area " + name + "; using " + kDefaultCentre);
    return kDefaultCentre;
  }
  return it->second;
}

// The element names written here are the ones incidentsMarkup looks up, so both have to change
// together.
std::string incidentFileText(const std::string& centre, const std::string& pageHtml) {
  ScrapedPage page = scrapeTables(pageHtml, ScrapeOptions{});
  if (page.tables.empty()) throw IndexError("list index out of range (no table)");
  const ScrapedTable& table = page.tables[0];
  std::string text = std::string("<traffic_incident>") + kLineEnd + " <region>" + htmlEscape(centre) +
                     "</region>" + kLineEnd;
  // The loop leaves out the first row and the last two. With fewer than four rows it does not run,
  // which also keeps the division below away from zero, and the file then holds only the region.
  for (int i = 2; i <= table.nRows - 2; ++i) {
    // Cells are stored in one run without row borders, so the start of a row is worked out from
    // the average row length. With 10 rows and 50 cells, i = 2 gives 1 * 50 / 10 = 5, the first
    // cell of the second row. This relies on rows of equal length.
    size_t start = static_cast<size_t>(((i - 1) * table.nCols) / table.nRows);
    // A missing cell throws IndexError and abandons the whole text, so a partly filled incident is
    // never returned. The row's first cell, k = 0, is not used.
    auto cell = [&](size_t k) { return htmlEscape(page.cell(0, start + k)); };
    text += std::string(" <incident>") + kLineEnd;
    text += "     <time>" + cell(1) + "</time>" + kLineEnd;
    text += "     <description>" + cell(2) + "</description>" + kLineEnd;
    text += "     <route>" + cell(3) + "</route>" + kLineEnd;
    text += "     <area>" + cell(4) + "</area>" + kLineEnd;
    text += std::string(" </incident>") + kLineEnd;
  }
  return text + "</traffic_incident>";
}

std::string incidentsMarkup(const std::string& fileText, bool calendarStyle, bool& incidents) {
  pugi::xml_document doc;
  pugi::xml_node root;
  std::vector<pugi::xml_node> items;
  // A text that does not parse leaves root and items empty, which leads to the no-info row instead
  // of an exception.
  if (doc.load_buffer(fileText.data(), fileText.size())) {
    root = firstDescendant(doc, "traffic_incident");
    items = descendants(doc, "incident");
  }
  // Counts incident elements, including empty ones that the loop below passes over.
  incidents = !items.empty();
  std::string markup = calendarStyle ? "<center>" : std::string(kFrameOpen) + "<center><table>" + kTitleRow;
  // This row also ends the title table, so the scroller that follows starts outside it.
  if (root && !calendarStyle) markup += kClosingRow;
  if (incidents) {
    markup += calendarStyle ? kCalendarScroller : kScroller;
    for (pugi::xml_node item : items) {
      if (!item.first_child()) continue;
      // Texts read from the file are shown as text.
      auto field = [&](const char* name) { return htmlEscape(childText(item, name)); };
      markup += "<tr><td><font style='color: red;font-size: 9pt; '>" + field("time") +
                "</font></td><td colspan='2'><font style='font-size: 9pt;  color:darkblue;'>" +
                field("area") + "</font></td></tr>";
      markup += "<tr><td  colspan='3'><font style='font-size: 11pt; color:darkblue;'><b>" + field("route") +
                "</b></font></td></tr>";
      markup += "<tr><td  colspan='3'><font style='font-size: 8pt; color:red; font-weight:bold'><b>" +
                field("description") + "</b></font></td></tr>";
      markup += "<tr><td  colspan='3'><hr style='color: powderblue'></td></tr>";
    }
    markup += calendarStyle ? kCalendarScrollerClose : kScrollerClose;
  } else {
    markup += kNoInfoRow;
  }
  return markup + (calendarStyle ? "</center>" : "</table></center></div>");
}

std::optional<std::string> TrafficFeed::GetTrafficFor(const std::string& zip, const Deadline& deadline) {
  try {
    std::string asked = GetState(zip) == "CA" ? zip : kOutsideCaliforniaZip;
    std::string centre = centreForZip(asked, readPrefsFile(config_.zipsFile, "zips.txt"));
    std::string page = fetchText(
        config_.trafficServiceUrl + "/sa_stcc.asp?centerin=" + encodeQueryValue(centre) + "&style=l",
        deadline.limits());
    return incidentFileText(centre, page);
  } catch (const std::exception& e) {
    toConsole(kFailureLine);
    toConsole(describe(e));
    return std::nullopt;
  }
}

void TrafficFeed::getTrafficIncidentsFromURL(const std::string& zip, const Deadline& deadline) {
  if (std::optional<std::string> text = GetTrafficFor(zip, deadline)) {
    try {
      replaceFile(config_.trafficIncidentsFile, *text);
    } catch (const std::exception& e) {
      toConsole(describe(e));
    }
  }
}

bool TrafficFeed::stale() const {
  std::optional<double> age = fileAgeSeconds(config_.trafficIncidentsFile);
  return !age || *age > kIncidentsMaxAgeSeconds;
}

void TrafficFeed::refreshIfStale(const std::string& zip) {
  if (!stale()) return;
  refresher().request(kRefreshKey, [feed = *this, zip](const Deadline& deadline) mutable {
    // Looked at again: a refresh asked for twice over a slow fetch finds the file new.
    if (feed.stale()) feed.getTrafficIncidentsFromURL(zip, deadline);
  });
}

}  // namespace domivo::handler::screensaver::feeds
