/*
 * Checks how recorded weather, traffic and airport documents become panel markup, how text is
 * fetched and cached on disk, and how refresh jobs run in the background. Forecast data passes
 * through two stages: HTML is scraped into a flat list of tables, then other functions pick cells
 * out of that list. Traffic data goes from a page to an XML text and from there to markup, while
 * the airport document becomes markup in one call. Refresher jobs write into local variables of
 * their test, so plain ones are read only after the refresher has gone idle or been destroyed.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>
#include <thread>

#include "base/errors.h"
#include "handler/screensaver/feeds/airport_status.h"
#include "handler/screensaver/feeds/feed_fetch.h"
#include "handler/screensaver/feeds/feed_refresher.h"
#include "handler/screensaver/feeds/table_scraper.h"
#include "handler/screensaver/feeds/traffic_incidents.h"
#include "handler/screensaver/feeds/weather.h"
#include "testing/temp_dir.h"

namespace domivo::handler::screensaver::feeds {
namespace {

// Reads in binary mode so that line ends and UTF-8 bytes arrive as recorded. A file that cannot be
// opened gives an empty text, which is reported here by name, but the test still goes on with that
// empty text.
std::string fixture(const char* name) {
  std::ifstream in(std::string(DOMIVO_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

// Scrapes with pictures "copied" to cache/<src>.
ScrapedPage scrapeForecast(const std::string& html) {
  ScrapeOptions options;
  options.boldMarkers = true;
  // Nothing is copied: the callback only puts the folder before the source, so "/x/s.jpg" gives
  // "cache/images/x/s.jpg". The tests on the recorded page pass the same folder to
  // forecastPeriods.
  options.savePicture = [](const std::string& src) { return "cache/images" + src; };
  return scrapeTables(html, options);
}

TEST(TableScraper, CountsRowsAndCellsAndGathersText) {
  // The first table is still open when the nested one starts, and stray closing tags stand between
  // the outer tables. Neither may upset the numbering of the tables, which follows the order of
  // their opening tags.
  ScrapedPage page = scrapeTables(
      "<p>lead</p><table><tr><td> a<br>b </td><td><b>c</b></td></tr><tr><td>d &amp; &#65;</td></tr>"
      "<table><tr><td>inner</td></tr></table><tr><td>after inner</td></tr></table>"
      "</td></i><table><tr>x<td>y</td></tr></table>",
      ScrapeOptions{});
  // Stops the test on a wrong count, because the checks below index all three tables.
  ASSERT_EQ(page.tables.size(), 3u);
  // Text before the first cell joins its text.
  EXPECT_EQ(page.tables[0].rowData, (std::vector<std::string>{"lead a b", "c", "d & A"}));
  EXPECT_EQ(page.tables[0].nRows, 2);
  // Cells are counted over the whole table and not per row: two in the first row plus one in the
  // second.
  EXPECT_EQ(page.tables[0].nCols, 3);
  // Rows after a nested table still go to the table started last.
  EXPECT_EQ(page.tables[1].rowData, (std::vector<std::string>{"inner", "after inner"}));
  // Text outside cells joins the next cell's text.
  EXPECT_EQ(page.tables[2].rowData, (std::vector<std::string>{"xy"}));
}

TEST(TableScraper, BoldMarkersAndPicturesOnlyWhenAsked) {
  // Outside the forecast row only radar and satellite pictures are copied, found after the first character.
  const char* html =
      "<table><tr><td><b>x</b><img src='http://h/radar/r.gif'><img src='/a/b.gif'><img "
      "src='/satellite/s.jpg'>"
      "<img src='/x/satellite/s.jpg'></td></tr></table>";
  // With default options the bold tags are dropped and no picture is saved, since there is no
  // callback to save it.
  ScrapedPage plain = scrapeTables(html, ScrapeOptions{});
  EXPECT_EQ(plain.tables[0].rowData[0], "x");
  EXPECT_TRUE(plain.images.empty());
  ScrapedPage marked = scrapeForecast(html);
  EXPECT_EQ(marked.tables[0].rowData[0], "<b>x</b>");
  // Two of the four pictures remain. "/a/b.gif" is in neither folder, and "/satellite/s.jpg" has
  // the folder at position 0, while "/x/satellite/s.jpg" has it at position 2.
  EXPECT_EQ(marked.images,
            (std::vector<std::string>{"cache/imageshttp://h/radar/r.gif", "cache/images/x/satellite/s.jpg"}));
}

TEST(Forecast, RecordedPageGivesNinePeriods) {
  ScrapedPage page = scrapeForecast(fixture("forecast.html"));
  ASSERT_EQ(page.tables.size(), 12u);
  EXPECT_EQ(page.tables[4].nCols, 28);
  Value rows = forecastPeriods(page, "cache/images", "http://srv:1");
  ASSERT_EQ(rows.asList()->size(), 9u);
  // A row holds six values: name, sky, high cell, low cell, picture address and long text. Period
  // 0 puts its only temperature in column 2 and leaves column 3 empty; period 1 does the reverse.
  auto row = [&](int i) { return rows.asList()->at(i); };
  // The degree sign is split from the "F" because F is a hex digit and would otherwise be read as
  // part of the "\xB0" escape. The picture address shows the cache folder exchanged for the server
  // address and "/weatherImg".
  EXPECT_EQ(row(0),
            Value::newList({"Tonight", "Mostly Cloudy",
                            "Low: 28 \xC2\xB0"
                            "F",
                            "", "http://srv:1/weatherImg/forecast/images/nbkn.jpg",
                            "Tonight: Mostly cloudy, with a low around 28. North wind around 5 mph. "}));
  EXPECT_EQ(row(1).asList()->at(3), Value("Hi: 35 \xC2\xB0"
                                          "F"));  // odd periods hold the cell as the low
  EXPECT_EQ(
      row(1).asList()->at(5),
      Value("Wednesday: A chance of snow showers -- flurries before 1pm. Cloudy, with a high near 35. "));
  EXPECT_EQ(row(2).asList()->at(5),
            Value("Wednesday Night: Snow likely, mainly after 10pm. Low around 22. New snow "
                  "accumulation of less than one inch possible. "));
  // Period 8: the first six characters are the low, the rest the high.
  EXPECT_EQ(row(8).asList()->at(3), Value("Lo: 30"));
  // The cell "Lo: 30 Hi: 45" is cut after "Lo: 30", and the space at the cut stays with the high.
  EXPECT_EQ(row(8).asList()->at(2), Value(" Hi: 45"));
  // Fewer texts than periods: the last ones repeat the last text found.
  EXPECT_EQ(row(7).asList()->at(5), row(6).asList()->at(5));
  EXPECT_EQ(row(8).asList()->at(5), row(6).asList()->at(5));
  EXPECT_EQ(row(8).asList()->at(1), Value("Cloudy"));
}

// Each case puts another temperature cell into the recorded page and scrapes it again, so the cut
// is checked on decoded text. A cut counted in bytes could end inside a character and leave broken
// UTF-8.
TEST(Forecast, LowOfPeriodsSevenAndEightIsCutAtCharacters) {
  const std::string page = fixture("forecast.html");
  struct Case {
    int period;
    const char* cell;  // markup of the period's temperature cell
    const char* low;
    const char* high;
  };
  // In "−5°F −1°F" the first six characters are "−5°F −", eleven bytes long, and "1°F" is left as
  // the high. "Lo: 9°" is six characters in seven bytes. A text of six characters or fewer becomes
  // the low as a whole, and the high is empty.
  const Case cases[] = {
      {8, "Lo: 30 Hi: 45", "Lo: 30", " Hi: 45"},
      {8, "Lo: 9&deg; Hi: 45&deg;", "Lo: 9°", " Hi: 45°"},    // the sixth character is the two bytes of "°"
      {7, "Lo: 9&deg;", "Lo: 9°", ""},                        // six characters in all
      {7, "&#8722;5&deg;F &#8722;1&deg;F", "−5°F −", "1°F"},  // three-byte minus signs
      {8, "Lo:", "Lo:", ""},
      {8, "", "", ""},
  };
  // The temperature cells of periods 7 and 8 in the recorded page.
  const std::string cells[] = {"<td>Hi: 47 &deg;F</td>", "<td>Lo: 30 Hi: 45</td>"};
  for (const Case& c : cases) {
    std::string html = page;
    // Period 7 maps to index 0 and period 8 to index 1.
    const std::string& cell = cells[c.period - 7];
    // The cell must be present in the recording exactly as written above: if find gives npos,
    // replace throws std::out_of_range and the test fails. The change is made on a copy, so the
    // next case starts from the recorded page.
    html.replace(html.find(cell), cell.size(), std::string("<td>") + c.cell + "</td>");
    Value rows = forecastPeriods(scrapeForecast(html), "cache/images", "http://srv:1");
    const auto& row = *rows.asList()->at(c.period).asList();
    EXPECT_EQ(row.at(3).asString(), c.low) << c.cell;
    EXPECT_EQ(row.at(2).asString(), c.high) << c.cell;
  }
}

TEST(Forecast, CurrentConditionsSummary) {
  ScrapedPage page = scrapeForecast(fixture("forecast.html"));
  // The whole text is compared, so spacing counts too, such as the two spaces after "As of". The
  // time, place, sky and temperature share the first line; each further reading gets a row of its
  // own in the inner table.
  EXPECT_EQ(
      currentConditions(page),
      "<table height='100%'><tr><td align='center'> As of  Dec 15, 11:54 am EST<br> in Boston MA - Partly "
      "Cloudy 41\xC2\xB0"
      "F (5\xC2\xB0"
      "C)</td></tr><tr><td><table>"
      "<tr><td align='left' ><b>Humidity</b>: </td><td align='left'>62 %</td></tr>"
      "<tr><td align='left' ><b>Wind Speed</b>: </td><td align='left'>NW 9 MPH</td></tr>"
      "<tr><td align='left' ><b>Barometer</b>: </td><td align='left'>30.12\" (1020.1 mb)</td></tr>"
      "<tr><td align='left' ><b>Dewpoint</b>: </td><td align='left'>29\xC2\xB0"
      "F (-2\xC2\xB0"
      "C)</td></tr>"
      "<tr><td align='left' ><b>Visibility</b>: </td><td align='left'>10.00 Miles</td></tr>"
      "</table></td></tr></table>");
}

TEST(Forecast, ChangedLayoutFails) {
  std::string page = fixture("forecast.html");
  std::string noUpdate = page;
  // 14 is the length of "Last Update on" and has to change with the phrase. Without that phrase
  // the summary fails instead of showing text from the wrong place.
  noUpdate.replace(noUpdate.find("Last Update on"), 14, "Updated");
  EXPECT_THROW(currentConditions(scrapeForecast(noUpdate)), IndexError);
  // A single table with a single cell has none of the cells the two functions look up. Both must
  // report that as an IndexError and not return a partial result.
  std::string fewTables = "<table><tr><td>only</td></tr></table>";
  EXPECT_THROW(currentConditions(scrapeForecast(fewTables)), IndexError);
  EXPECT_THROW(forecastPeriods(scrapeForecast(fewTables), "c", "s"), IndexError);
}

TEST(Forecast, CachedPictureNamesStayInTheFolder) {
  // The host and the query are dropped and each slash becomes an underscore, so
  // "/a/../../x.PNG?t=1" gives "a_.._.._x.PNG". With no slash left in the name, its dots cannot
  // lead out of the folder.
  const std::pair<const char*, const char*> good[] = {
      {"http://h/forecast/images/sct.jpg", "forecast_images_sct.jpg"},
      {"/images/radar/BOX_loop.gif", "images_radar_BOX_loop.gif"},
      {"http://h:8/a/../../x.PNG?t=1", "a_.._.._x.PNG"},
  };
  for (const auto& [url, name] : good) EXPECT_EQ(cachedPictureName(url), name) << url;
  // These addresses leave no name at all, a name that starts with a dot, or one without a picture
  // extension.
  for (const char* bad :
       {"http://h/", "http://h/..", "http://h/.hidden.jpg", "http://h/notes.txt", "http://h"}) {
    EXPECT_THROW(cachedPictureName(bad), ValueError) << bad;
  }
}

TEST(Traffic, StateAndCentre) {
  // 90001 and 96161 are both inside the range for CA, and the numbers just outside it give an
  // empty state.
  const std::pair<const char*, const char*> states[] = {
      {"90001", "CA"}, {"96161", "CA"}, {"90000", ""}, {"96162", ""}, {"02134", ""}};
  for (const auto& [zip, state] : states) EXPECT_EQ(GetState(zip), state) << zip;
  // The second character is the letter o. A zip that is not a number is an error, unlike a number
  // without a known state.
  EXPECT_THROW(GetState("9o210"), ValueError);
  std::string zips = fixture("zips.txt");
  // An unknown zip and a zip whose area has no centre both fall back to GGCC. The LACC and STCC
  // rows are therefore the ones that show a successful lookup.
  const std::pair<const char*, const char*> centres[] = {{"94102", "GGCC"},
                                                         {"90210", "LACC"},
                                                         {"95814", "STCC"},
                                                         {"93920", "GGCC"} /* unknown area */,
                                                         {"99999", "GGCC"} /* unknown zip */};
  for (const auto& [zip, centre] : centres) EXPECT_EQ(centreForZip(zip, zips), centre) << zip;
}

TEST(Traffic, IncidentFileIsEscapedAndReadable) {
  std::string text = incidentFileText("GGCC", fixture("incidents.html"));
  EXPECT_TRUE(
      text.starts_with("<traffic_incident>\r\n <region>GGCC</region>\r\n <incident>\r\n     <time>11:42AM"
                       "</time>\r\n     <description>Traffic Collision - No Details</description>\r\n"));
  pugi::xml_document doc;
  // Parsing with a separate XML reader shows that the text is well formed; without that, the node
  // lookups below would mean nothing.
  ASSERT_TRUE(doc.load_string(text.c_str()));
  // The reader decodes entities, so getting the plain "&" and "<" back shows that they were
  // escaped once in the file.
  EXPECT_EQ(std::string(doc.select_nodes("//incident")[1].node().child("description").text().get()),
            "Hit & Run <No Injuries>");
  EXPECT_EQ(doc.select_nodes("//incident").size(), 3u);
  bool incidents = false;
  std::string markup = incidentsMarkup(text, false, incidents);
  EXPECT_TRUE(incidents);
  // Reading the file undoes its escaping, so the description is escaped again for the page.
  // Otherwise "<No Injuries>" would be taken for a tag.
  EXPECT_NE(markup.find("<b>Hit &amp; Run &lt;No Injuries&gt;</b>"), std::string::npos);
  EXPECT_TRUE(markup.ends_with("</table></td></tr></table></div></marquee></table></center></div>"));
}

TEST(Traffic, PanelWithoutIncidents) {
  struct Case {
    std::string file;
    // Tells whether the row in 7pt type is expected. It appears for a readable file without
    // incidents, but not for a broken or empty one.
    bool closingRow;
  };
  const Case cases[] = {
      {"<traffic_incident>\r\n <region>GGCC</region>\r\n</traffic_incident>", true},
      {"<traffic_incident><incident>&</incident>", false},  // unreadable
      {"", false},
  };
  for (const Case& c : cases) {
    // Starts as true so that the check below proves the call itself clears the flag.
    bool incidents = true;
    std::string markup = incidentsMarkup(c.file, false, incidents);
    EXPECT_FALSE(incidents);
    EXPECT_NE(markup.find("NO INFO AVAILABLE"), std::string::npos);
    EXPECT_EQ(markup.find("font-size: 7pt;") != std::string::npos, c.closingRow);
  }
  bool incidents = true;
  std::string calendar = incidentsMarkup(cases[0].file, true, incidents);
  EXPECT_TRUE(calendar.starts_with("<center><tr><td colspan='2'>"));
  EXPECT_TRUE(calendar.ends_with("</center>"));
}

TEST(Airport, RecordedDocument) {
  bool delays = false;
  std::string markup = airportMarkup(fixture("airport.xml"), false, delays);
  EXPECT_TRUE(delays);
  EXPECT_NE(markup.find("<b>AIRPORT STOPS & DELAYS</b>"), std::string::npos);
  EXPECT_NE(markup.find("<b>Tue Dec 15 17:05:31 2026 GMT</b></font></td></tr></table>"), std::string::npos);
  // One long piece is searched for, so the heading, the airport row and the reason row must follow
  // each other directly. The "&" of the reason comes from the document and is escaped.
  EXPECT_NE(markup.find(
                "<b>Ground Delays</b></td></tr><tr><td>SFO</td><td>1 hour and 12 minutes</td><td>2 hours "
                "and 3 minutes</td></tr><tr><td colspan='3' style='background-color: powderblue;'>Reason:low "
                "ceilings &amp; wind</td></tr>"),
            std::string::npos);
  // Closures are shown under "Ground Stops".
  EXPECT_NE(
      markup.find("<b>Ground Stops</b></td></tr><tr><td><font style='color: red;font-size: 9pt;'>BOS</font>"),
      std::string::npos);
  EXPECT_NE(markup.find("<tr><td colspan='3'>Reopen at:Dec 15 at 19:00 UTC.</td></tr>"), std::string::npos);
  EXPECT_TRUE(markup.ends_with("</table></td></tr></table></marquee></center></div>"));
}

TEST(Airport, NoDelaysAndBrokenDocuments) {
  bool delays = true;
  // An update time alone makes a complete document: it yields a panel with the "NO DELAYS" line,
  // and the flag is cleared.
  std::string quiet =
      airportMarkup("<AIRPORT_STATUS_INFORMATION><Update_Time>now</Update_Time></AIRPORT_STATUS_INFORMATION>",
                    true, delays);
  EXPECT_FALSE(delays);
  EXPECT_EQ(
      quiet,
      "<center><table><tr><td width='100%' colspan='3' bgcolor='red'><font style='font-size: 7pt;'><b>now</b>"
      "</font></td></tr></table><tr><td colspan='2'><font style='color: green; font-weight:bold;'>NO DELAYS "
      "OR "
      "STOPS</font></td></tr></table></center>");
  // The first document is cut off and the second has no update time, while the third is well
  // formed and is still refused. Which exception is thrown is left open.
  for (const char* broken :
       {"<AIRPORT_STATUS_INFORMATION>", "<AIRPORT_STATUS_INFORMATION/>",
        "<AIRPORT_STATUS_INFORMATION><Update_Time>x</Update_Time><Delay_type><Name>General "
        "Arrival</Name><Arrival_Departure_Delay_List><Delay><ARPT>A</ARPT><Reason>r</Reason>"
        "<Arrival_Departure><Min>1</Min><Max>2</Max></Arrival_Departure></Delay>"
        "</Arrival_Departure_Delay_List></Delay_type></AIRPORT_STATUS_INFORMATION>"}) {
    EXPECT_ANY_THROW(airportMarkup(broken, false, delays)) << broken;
  }
}

TEST(FeedFetch, OnlyHttpAndHttpsAreFetched) {
  // The list also covers a scheme in capitals, a bare path and an empty address. They raise the
  // same exception type as a fetch that is stopped, so one catch handles both.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "/etc/passwd", "",
                          "FILE:///etc/hosts", "dict://127.0.0.1:1/"}) {
    EXPECT_THROW(fetchText(url), IOError) << url;
  }
}

TEST(FeedFetch, ReplaceFileSwapsWholeFiles) {
  testsupport::TempDir dir{"domivo-feed"};
  std::string path = dir.file("cache.xml");
  replaceFile(path, "old");
  // The second call writes over an existing file, which has to work since a cache is refreshed
  // under the same name.
  replaceFile(path, "new");
  EXPECT_EQ(readWholeFile(path), "new");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
      1);
  // A missing folder is not created; the write fails.
  EXPECT_THROW(replaceFile(dir.file("missing/cache.xml"), "x"), IOError);
  // A missing file has no age, which is told apart from an age of zero.
  EXPECT_FALSE(fileAgeSeconds(dir.file("missing.xml")).has_value());
}

// Sets a file's modification time to `seconds` before now.
void setAge(const std::string& path, double seconds) {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  timeval times[2] = {now, now};
  // Both the access and the modification time are moved. Fractions of a second in the argument are
  // dropped, and the microseconds stay those of the current time.
  times[0].tv_sec = times[1].tv_sec = now.tv_sec - static_cast<time_t>(seconds);
  // A failed assertion here leaves only this helper; the calling test carries on.
  ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

TEST(FeedCaches, AreStaleWhenMissingOrOlderThanTheirAge) {
  testsupport::TempDir dir{"domivo-feed"};
  conf::Config config = conf::defaults();
  // Both caches point into the empty temporary folder, so the first two checks meet missing files.
  config.trafficIncidentsFile = dir.file("incidents.xml");
  config.airportFile = dir.file("Airport.xml");
  EXPECT_TRUE(TrafficFeed(config).stale());
  EXPECT_TRUE(airportStatusStale(config));
  replaceFile(config.trafficIncidentsFile, "<traffic_incident/>");
  replaceFile(config.airportFile, "<x/>");
  struct Case {
    double incidentsAge, airportAge;
    bool stale;
  };
  // The ages lie one second on either side of 180 for incidents and of 600 for airports. The exact
  // limits are not tested because time passes between setting an age and checking it.
  for (const Case& c : {Case{179, 599, false}, Case{181, 601, true}}) {
    SCOPED_TRACE(c.incidentsAge);
    setAge(config.trafficIncidentsFile, c.incidentsAge);
    setAge(config.airportFile, c.airportAge);
    EXPECT_EQ(TrafficFeed(config).stale(), c.stale);
    EXPECT_EQ(airportStatusStale(config), c.stale);
  }
}

TEST(FeedRefresher, AJobAskedForWhileItsKeyIsPendingIsDropped) {
  FeedRefresher refresher;
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> slow{0}, other{0};
  // Blocks until the test sets the flag, which keeps the key "slow" pending while it is asked for
  // again.
  auto slowJob = [&](const Deadline&) {
    ++slow;
    std::unique_lock<std::mutex> lock(mu);
    // The condition is tested before waiting, so the job also ends if the flag was set and
    // signalled before it got here.
    cv.wait(lock, [&] { return release; });
  };
  refresher.request("slow", slowJob);
  refresher.request("slow", slowJob);  // queued or running: dropped
  // Expecting a single run relies on this job still waiting behind the blocked one when it is
  // asked for the second time.
  refresher.request("other", [&](const Deadline&) { ++other; });
  refresher.request("other", [&](const Deadline&) { ++other; });
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  // Has to come after the release: the blocked job would otherwise never finish and this call
  // would not return.
  refresher.waitIdle();
  EXPECT_EQ(slow.load(), 1);
  EXPECT_EQ(other.load(), 1);
  // Once done, the key may be asked for again; a job's failure stays inside it.
  refresher.request("slow", [&](const Deadline&) {
    ++slow;
    throw IOError("no connection");
  });
  // The refresher is declared before the variables its jobs use and is destroyed after them.
  // Waiting here makes sure no job still touches them at the end of the test.
  refresher.waitIdle();
  EXPECT_EQ(slow.load(), 2);
}

TEST(FeedRefresher, EveryFetchOfARefreshIsCutToTheTimeLeft) {
  FeedRefresher refresher(std::chrono::milliseconds(300));
  std::chrono::milliseconds connect{}, total{};
  bool threwWhenExpired = false;
  refresher.request("timed", [&](const Deadline& deadline) {
    rpc::FetchLimits limits = deadline.limits();
    connect = limits.connectTimeout;
    total = limits.totalTimeout;
    while (!deadline.expired()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    try {
      // Once the time is used up, asking for limits throws instead of handing out a limit of zero
      // or less.
      deadline.limits();
    } catch (const IOError&) {
      threwWhenExpired = true;
    }
  });
  refresher.waitIdle();
  EXPECT_LE(connect, std::chrono::milliseconds(300));
  EXPECT_GT(connect, std::chrono::milliseconds(0));
  // Both limits are cut to the same time left, so they come out equal.
  EXPECT_EQ(connect, total);
  EXPECT_TRUE(threwWhenExpired);
  // Without a deadline the usual limits hold.
  EXPECT_EQ(Deadline{}.limits().totalTimeout, rpc::FetchLimits{}.totalTimeout);
}

TEST(FeedRefresher, StoppingAbandonsAFetchThatHangs) {
  // A listener that never accepts: the connection is queued by the kernel, the request never read.
  testsupport::TempDir dir{"domivo-feed"};
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::listen(fd, 4);
  // The port was left at 0 in bind, so the kernel chose a free one; it has to be read back before
  // the address can be built.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/page";
  std::atomic<bool> started{false};
  // Written by the worker and read only after the refresher's destructor has joined it, so it
  // needs no lock.
  std::string failure;
  {
    // Ten minutes here and for the fetch below mean that no timeout can end the request while the
    // test runs.
    FeedRefresher refresher(std::chrono::milliseconds(600000));
    refresher.request("hang", [&](const Deadline& deadline) {
      // Lets the test thread wait until the job has left the queue, so that the stop meets a
      // running job.
      started = true;
      rpc::FetchLimits limits = deadline.limits();
      limits.totalTimeout = std::chrono::milliseconds(600000);
      try {
        fetchText(url, limits);
      } catch (const IOError& e) {
        failure = e.what();
      }
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }  // the destructor stops the worker and joins it: only the stop can end this fetch
  ::close(fd);
  // The wording matters: it tells a stopped fetch from one that timed out or could not connect.
  EXPECT_NE(failure.find("stopped"), std::string::npos) << failure;
}

}  // namespace
}  // namespace domivo::handler::screensaver::feeds
