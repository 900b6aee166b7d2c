#include "conf/config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <variant>

#include "base/errors.h"
#include "base/text.h"

namespace domivo::conf {
namespace {

std::mutex& recordMutex() {
  static std::mutex mu;
  return mu;
}

// The process-wide record. Guarded by recordMutex(); every access copies in or out under it.
Config& record() {
  static Config config = defaults();
  return config;
}

// The keys the loader copies, in the order it copies them. The first one missing from the file (or a
// port that is not an integer) ends the copy; everything after it keeps its previous value.
using Field = std::variant<std::string Config::*, int Config::*>;
struct FixedKey {
  const char* name;
  Field field;
};
const FixedKey kFixedKeys[] = {
    {"layoutPrefFile", &Config::layoutPrefFile},
    {"databaseFile", &Config::databaseFile},
    {"perlFile", &Config::perlFile},
    {"weatherFile", &Config::weatherFile},
    {"trafficIncidentsFile", &Config::trafficIncidentsFile},
    {"nistFile", &Config::nistFile},
    {"zipsFile", &Config::zipsFile},
    {"TVFile", &Config::TVFile},
    {"airportFile", &Config::airportFile},
    {"topicsFile", &Config::topicsFile},
    {"playListFile", &Config::playListFile},
    {"screenSaverFile", &Config::screenSaverFile},
    {"zipCode", &Config::zipCode},
    {"defaultImageDir", &Config::defaultImageDir},
    {"trafficfile", &Config::trafficfile},
    {"logFile", &Config::logFile},
    {"logPath", &Config::logPath},
    {"log", &Config::log},
    {"httpsrvUrl", &Config::httpsrvUrl},
    {"httpsrvPort", &Config::httpsrvPort},
    {"jbotsrvUrl", &Config::jbotsrvUrl},
    {"jbotsvrPort", &Config::jbotsvrPort},
    {"jabberServerUrl", &Config::jabberServerUrl},
    {"installDir", &Config::installDir},
};

// Read only after the fixed list was copied in full, and each only when the file has it.
struct OptionalKey {
  const char* name;
  std::string Config::*field;
};
const OptionalKey kOptionalKeys[] = {
    {"jbotPassword", &Config::jbotPassword},
    {"registrationServerUrl", &Config::registrationServerUrl},
    {"screenSaverServerUrl", &Config::screenSaverServerUrl},
    {"weatherServiceUrl", &Config::weatherServiceUrl},
    {"trafficServiceUrl", &Config::trafficServiceUrl},
    {"airportServiceUrl", &Config::airportServiceUrl},
    {"mediaPlayerCodebaseUrl", &Config::mediaPlayerCodebaseUrl},
    {"trafficStreamUrl", &Config::trafficStreamUrl},
    {"defaultPictureUrl", &Config::defaultPictureUrl},
    {"allowedMessagingSenders", &Config::allowedMessagingSenders},
    {"profilesDir", &Config::profilesDir},
    {"importDir", &Config::importDir},
    {"jbotsvrBind", &Config::jbotsvrBind},
    {"jabberServerPort", &Config::jabberServerPort},
    {"allowedClients", &Config::allowedClients},
    {"serverNames", &Config::serverNames},
    {"backupDir", &Config::backupDir},
    {"backupTime", &Config::backupTime},
    {"backupKeep", &Config::backupKeep},
};

// A decimal integer with an optional sign, nothing else (the value is already trimmed).
int parsePort(const std::string& text) {
  const std::string invalid = "invalid literal for int(): " + text;
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) throw ValueError(invalid);
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') throw ValueError(invalid);
  }
  errno = 0;
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) throw ValueError(invalid);
  return static_cast<int>(value);
}

// key -> value of every key=value line; a later line for a key replaces an earlier one.
std::map<std::string, std::string> parseLines(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t first = line.find('=');
    // A line starting with "=" (or without one) is not a key=value line.
    if (first == std::string::npos || first == 0) continue;
    size_t second = line.find('=', first + 1);
    std::string value =
        line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    values[std::string(trim(line.substr(0, first)))] = std::string(trim(value));
  }
  return values;
}

}  // namespace

Config defaults() {
  Config c;
  c.layoutPrefFile = "prefs/htmllayout";
  c.databaseFile = "data/domivo.db";
  c.perlFile = "scripts/FormatDate.pl";
  c.weatherFile = "prefs/weather.xml";
  c.trafficIncidentsFile = "prefs/trafficIncidents.xml";
  c.nistFile = "prefs/earthtime-template.htm";
  c.zipsFile = "prefs/zips.txt";
  c.TVFile = "prefs/traffic-tv-live.htm";
  c.airportFile = "prefs/Airport.xml";
  c.topicsFile = "prefs/topics.xml";
  c.playListFile = "prefs/playlist.xml";
  c.screenSaverFile = "prefs/screenSaver.xml";
  c.zipCode = "01581";
  c.defaultImageDir = "ui/";  // ends with a separator: routes append "images" directly
  c.trafficfile = "prefs/TrafficBase.xml";
  c.logFile = "prefs/logfile.txt";
  c.logPath = "./";
  c.log = "log.txt";
  c.httpsrvUrl = "http://localhost:8778";
  c.httpsrvPort = 8778;
  c.jbotsrvUrl = "http://localhost:7887";
  c.jbotsvrPort = 7887;
  c.jabberServerUrl = "localhost/default";
  c.installDir = ".";
  c.jbotUserName = "domivo@localhost/default";
  c.jbotPassword = "";
  c.testFile = "prefs/test.xml";
  c.profilesDir = "/home";
  c.jbotsvrBind = "127.0.0.1";
  c.jabberServerPort = "5222";
  c.backupTime = "03:00";
  c.backupKeep = "7,4";
  // Loopback and the private ranges of a home network: IPv4 private, IPv6 unique-local and link-local.
  c.allowedClients = "127.0.0.0/8,::1,10.0.0.0/8,172.16.0.0/12,192.168.0.0/16,fc00::/7,fe80::/10";
  return c;
}

Config current() {
  std::lock_guard<std::mutex> lock(recordMutex());
  return record();
}

template <class T>
T get(T Config::*field) {
  std::lock_guard<std::mutex> lock(recordMutex());
  return record().*field;
}
template std::string get<std::string>(std::string Config::*field);
template int get<int>(int Config::*field);

void replace(const Config& config) {
  std::lock_guard<std::mutex> lock(recordMutex());
  record() = config;
}

void setJabberServerUrl(const std::string& value) {
  std::lock_guard<std::mutex> lock(recordMutex());
  record().jabberServerUrl = value;
}

std::string configFilePath() {
  const char* env = std::getenv("DOMIVO_CONF");
  return (env != nullptr && *env != '\0') ? env : "conf.txt";
}

void loadText(const std::string& text) {
  const std::map<std::string, std::string> values = parseLines(text);
  std::lock_guard<std::mutex> lock(recordMutex());
  Config& config = record();
  for (const FixedKey& key : kFixedKeys) {
    auto it = values.find(key.name);
    if (it == values.end()) throw KeyError(key.name);
    if (auto* text_field = std::get_if<std::string Config::*>(&key.field)) {
      config.** text_field = it->second;
    } else {
      config.*std::get<int Config::*>(key.field) = parsePort(it->second);
    }
  }
  for (const OptionalKey& key : kOptionalKeys) {
    auto it = values.find(key.name);
    if (it != values.end()) config.*key.field = it->second;
  }
}

void load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path)) {
    int err = in ? EISDIR : errno;
    throw IOError("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path + "'");
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw IOError("read error: '" + path + "'");
  loadText(text.str());
}

}  // namespace domivo::conf
