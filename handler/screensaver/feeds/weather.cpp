#include "handler/screensaver/feeds/weather.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>

#include "base/errors.h"
#include "base/text.h"
#include "handler/screensaver/feeds/feed_fetch.h"
#include "handler/screensaver/picture_folders.h"

namespace domivo::handler::screensaver::feeds {
namespace {

constexpr const char* kWeatherFailure =
    "error :   class   calendar handler ;method    GetWeatherFromNOAAFor ; ";
constexpr const char* kFileSaverFailure = "error :   class   calendar handler ;method    FileSaver ; ";
constexpr const char* kBroken = "Broken";
constexpr const char* kLastUpdate = "Last Update on";

// Table positions of the page (from 0, in the order of their start tags).
constexpr size_t kPlaceTable = 1;
constexpr size_t kPeriodsTable = 4;
constexpr size_t kPeriodTextTable = 5;
constexpr size_t kUpdateTable = 9;
constexpr size_t kCurrentTable = 10;
constexpr size_t kDetailsTable = 11;
constexpr size_t kDetailPairs = 5;
// Periods 7 and 8 hold low and high in one cell: its first characters are the low.
constexpr size_t kLowCharacters = 6;

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Empty pieces are kept: "<b>A</b>x<b>B</b>y" split at "<b>" gives an empty piece, "A</b>x" and
// "B</b>y". forecastPeriods relies on this when it takes piece i + 1 for period i.
std::vector<std::string> splitAt(const std::string& text, std::string_view separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The path part of an address ("/a/b.gif" of "http://h:1/a/b.gif?x").
std::string pathOf(const std::string& url) {
  // Without a scheme the path starts at the first character; with a scheme but no slash after the
  // host the result is empty.
  size_t scheme = url.find("://");
  size_t start = scheme == std::string::npos ? 0 : url.find('/', scheme + 3);
  if (start == std::string::npos) return "";
  size_t end = url.find_first_of("?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// An address as the page gives it, or taken against the page's scheme and host when it begins with
// a single "/".
std::string absoluteAddress(const std::string& src, const std::string& pageUrl) {
  if (src.find("://") != std::string::npos || pageUrl.empty() || !src.starts_with("/") ||
      src.starts_with("//")) {
    return src;
  }
  size_t scheme = pageUrl.find("://");
  if (scheme == std::string::npos) return src;
  size_t hostEnd = pageUrl.find('/', scheme + 3);
  return pageUrl.substr(0, hostEnd) + src;
}

// The pages kept: one per zip code or place text asked for, the oldest dropped beyond kKeptPages.
constexpr size_t kKeptPages = 8;

struct KeptPages {
  std::mutex mu;
  std::map<std::string, std::pair<uint64_t, ScrapedPage>> pages;  // guarded by mu; value: age order, page
  uint64_t next = 0;                                              // guarded by mu
};

KeptPages& keptPages() {
  static KeptPages kept;
  return kept;
}

void keepPage(const std::string& key, const ScrapedPage& page) {
  KeptPages& kept = keptPages();
  std::lock_guard<std::mutex> lock(kept.mu);
  kept.pages[key] = {kept.next++, page};
  while (kept.pages.size() > kKeptPages) {
    auto oldest = kept.pages.begin();
    for (auto it = kept.pages.begin(); it != kept.pages.end(); ++it) {
      if (it->second.first < oldest->second.first) oldest = it;
    }
    kept.pages.erase(oldest);
  }
}

std::string pageKey(const std::string& zipOrPlace) {
  return zipOrPlace.empty() ? kDefaultWeatherZip : zipOrPlace;
}

// Compares the leading signature bytes of JPEG, GIF and PNG, so an HTML error page sent with a
// success status is not stored as a picture.
bool looksLikePicture(std::string_view bytes) {
  return bytes.starts_with("\xFF\xD8") || bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a") ||
         bytes.starts_with("\x89PNG\r\n\x1A\n");
}

}  // namespace

std::string weatherPageUrl(const std::string& serviceUrl, const std::string& zipOrPlace) {
  return serviceUrl + "/zipcity.php?inputstring=" + encodeQueryValue(zipOrPlace);
}

// The two parts are joined without a separator, so defaultImageDir has to end in a slash for the
// folder to lie inside it.
std::string imageCacheDir(const conf::Config& config) { return config.defaultImageDir + "images"; }

std::string cachedPictureName(const std::string& url) {
  std::string path = pathOf(url);
  std::string name = replaceAll(path.empty() ? "" : path.substr(1), "/", "_");
  // No slash is left at this point, and refusing a leading dot also turns away names that come
  // from "/../x.gif".
  if (name.empty() || name.starts_with(".") || name.find('\0') != std::string::npos ||
      !(isPictureName(name, true) || lowerAscii(name).ends_with(".jpeg"))) {
    throw ValueError("not a picture address: " + url);
  }
  return name;
}

std::string currentConditions(const ScrapedPage& page) {
  const std::string& updateCell = page.cell(kUpdateTable, 0);
  // Everything in the cell after the marker is taken as the time; without the marker the summary
  // is refused.
  size_t at = updateCell.find(kLastUpdate);
  if (at == std::string::npos) throw IndexError("list index out of range (no update time)");
  std::string updateTime = updateCell.substr(at + std::string_view(kLastUpdate).size());
  std::string summary = "<table height='100%'><tr><td align='center'> As of " + updateTime + "<br> in " +
                        page.cell(kPlaceTable, 3) + " - " + page.cell(kCurrentTable, 0) +
                        "</td></tr><tr><td><table>";
  for (size_t pair = 0; pair < kDetailPairs; ++pair) {
    summary += "<tr><td align='left' >" + page.cell(kDetailsTable, 2 * pair) + " </td><td align='left'>" +
               page.cell(kDetailsTable, 2 * pair + 1) + "</td></tr>";
  }
  return summary + "</table></td></tr></table>";
}

Value forecastPeriods(const ScrapedPage& page, const std::string& imageDir, const std::string& serverUrl) {
  std::string texts = replaceAll(page.cell(kPeriodTextTable, 0), "\r\n", " ");
  std::vector<std::string> pieces = splitAt(texts, "<b>");
  if (page.tables.size() <= kPeriodsTable) throw IndexError("list index out of range (no period table)");
  int periods = (page.tables[kPeriodsTable].nCols - 1) / 3;
  Value rows = Value::newList();
  std::string periodText;
  for (int i = 0; i < periods; ++i) {
    std::string period = replaceAll(replaceAll(page.cell(kPeriodsTable, i), "<b>", ""), "</b>", "");
    if (static_cast<size_t>(i) >= page.alts.size()) throw IndexError("list index out of range (alts)");
    if (static_cast<size_t>(i + 1) < pieces.size()) periodText = replaceAll(pieces[i + 1], "</b>", "");
    periodText = replaceAll(replaceAll(replaceAll(periodText, "\r", " "), "\n", " "), "&&", "--");
    const std::string& temperature = page.cell(kPeriodsTable, 2 * periods + i);
    std::string hi, lo;
    if (i == 7 || i == 8) {
      // Cells come from the tokenizer as UTF-8, and a cut inside a character (a degree sign) would
      // leave bytes that no XML-RPC or XML reader takes.
      const size_t cut = utf8Advance(temperature, 0, kLowCharacters);
      lo = temperature.substr(0, cut);
      hi = temperature.substr(cut);
    } else if (i % 2 == 0 && i <= 6) {
      hi = temperature;
    } else if (i % 2 == 1 && i <= 5) {
      lo = temperature;
    }
    if (static_cast<size_t>(i) >= page.images.size()) throw IndexError("list index out of range (images)");
    std::string image = page.images[i];
    if (image.starts_with(imageDir)) image = serverUrl + "/weatherImg" + image.substr(imageDir.size());
    rows.asList()->append(Value::newList({period, page.alts[i], hi, lo, image, periodText}));
  }
  return rows;
}

std::string WeatherFeed::FileSaver(const std::string& url, const std::string& pageUrl,
                                   const Deadline& deadline) {
  try {
    std::string name = cachedPictureName(url);
    std::string path = imageCacheDir(config_) + "/" + name;
    bool changing = name.find("satellite") != std::string::npos || name.find("radar") != std::string::npos;
    if (changing || !fileAgeSeconds(path)) {
      std::string bytes = fetchText(absoluteAddress(url, pageUrl), deadline.limits());
      if (!looksLikePicture(bytes)) throw ValueError("not a picture: " + url);
      std::error_code ignored;  // a folder that cannot be made fails the write below
      std::filesystem::create_directories(imageCacheDir(config_), ignored);
      replaceFile(path, bytes);
    }
    return path;
  } catch (const std::exception& e) {
    log_.write(describe(e));
    log_.write(kFileSaverFailure);
    return kBroken;
  }
}

ScrapedPage WeatherFeed::fetchPage(const std::string& zipOrPlace, const Deadline& deadline) {
  const std::string key = pageKey(zipOrPlace);
  std::string url = weatherPageUrl(config_.weatherServiceUrl, key);
  std::string html = fetchText(url, deadline.limits());
  ScrapeOptions options;
  options.boldMarkers = true;
  options.savePicture = [&](const std::string& src) { return FileSaver(src, url, deadline); };
  ScrapedPage page = scrapeTables(html, options);
  keepPage(key, page);
  try {
    writeWeatherFile(page);
  } catch (const std::exception& e) {
    log_.write(describe(e));
  }
  return page;
}

void WeatherFeed::requestRefresh(const std::string& zipOrPlace) {
  const std::string key = pageKey(zipOrPlace);
  refresher().request("weather " + key, [config = config_, key](const Deadline& deadline) {
    // The worker's own handle: the requesting handler's may be gone when the job runs.
    applog::Log log;
    WeatherFeed feed(config, log);
    try {
      feed.fetchPage(key, deadline);
    } catch (const std::exception& e) {
      log.write(describe(e));
      log.write(kWeatherFailure);
    }
  });
}

std::optional<ScrapedPage> WeatherFeed::lastPage(const std::string& zipOrPlace) {
  KeptPages& kept = keptPages();
  std::lock_guard<std::mutex> lock(kept.mu);
  auto found = kept.pages.find(pageKey(zipOrPlace));
  if (found == kept.pages.end()) return std::nullopt;
  return found->second.second;
}

ScrapedPage WeatherFeed::servedPage(const std::string& zipOrPlace) {
  requestRefresh(zipOrPlace);
  std::optional<ScrapedPage> page = lastPage(zipOrPlace);
  if (!page) throw IOError("the weather for " + pageKey(zipOrPlace) + " is being fetched; none has come yet");
  return std::move(*page);
}

Value WeatherFeed::GetWeatherFromNOAAFor(const std::string& zip) {
  return guarded(log_.sink(), kWeatherFailure, [&]() -> Value { return currentConditions(servedPage(zip)); });
}

Value WeatherFeed::GetWeatherForWeek(const std::string& zipOrPlace) {
  return forecastPeriods(servedPage(zipOrPlace), imageCacheDir(config_), config_.httpsrvUrl);
}

// An empty setting turns the file off. The document is completed in memory before replaceFile
// runs, so a throw from forecastPeriods leaves the old file untouched.
void WeatherFeed::writeWeatherFile(const ScrapedPage& page) {
  if (config_.weatherFile.empty()) return;
  pugi::xml_document doc;
  pugi::xml_node weather = doc.append_child("weather");
  Value rows = forecastPeriods(page, imageCacheDir(config_), config_.httpsrvUrl);
  static constexpr const char* kFields[] = {"period",   "periodCondition", "periodHi",
                                            "periodLo", "periodImage",     "periodText"};
  for (const Value& row : *rows.asList()) {
    pugi::xml_node forecast = weather.append_child("forecast");
    for (size_t f = 0; f < std::size(kFields); ++f) {
      forecast.append_child(kFields[f])
          .text()
          .set(row.asList()->at(static_cast<int64_t>(f)).asString().c_str());
    }
  }
  pugi::xml_node current = weather.append_child("current");
  std::string condition;
  // A page without this cell still gets a file, with an empty Condition element.
  try {
    condition = page.cell(kCurrentTable, 0);
  } catch (const IndexError&) {
  }
  std::string visibility;
  std::string feelsLike;
  if (page.tables.size() > kDetailsTable) {
    const auto& cells = page.tables[kDetailsTable].rowData;
    // Values are found by their label rather than by position, so the order of the pairs does not
    // matter. A last label without a value is ignored, and when several labels match, the last one
    // counts.
    for (size_t i = 0; i + 1 < cells.size(); i += 2) {
      std::string label = lowerAscii(cells[i]);
      if (label.find("visibility") != std::string::npos) visibility = cells[i + 1];
      if (label.find("chill") != std::string::npos || label.find("heat") != std::string::npos)
        feelsLike = cells[i + 1];
    }
  }
  current.append_child("Condition").text().set(condition.c_str());
  current.append_child("Visibility").text().set(visibility.c_str());
  current.append_child("FeelsLike").text().set(feelsLike.c_str());
  std::ostringstream out;
  doc.save(out, "  ");
  replaceFile(config_.weatherFile, out.str());
}

}  // namespace domivo::handler::screensaver::feeds
