// The process-wide configuration record: file locations, ports and addresses. It starts with built-in
// defaults (locations under the working directory) and is overwritten once from the configuration file
// when the request dispatcher is built.
//
// Thread rule: written on the service thread (file load, registration exchange, setJabberName) and read
// by every thread. Text values are replaced whole under an internal lock; read them through the
// accessors, which return copies.
#pragma once

#include <string>

namespace domivo::conf {

struct Config {
  // ---- the fixed keys, in the order the loader copies them ----
  std::string layoutPrefFile;
  std::string databaseFile;
  std::string perlFile;
  std::string weatherFile;
  std::string trafficIncidentsFile;
  std::string nistFile;
  std::string zipsFile;
  std::string TVFile;
  std::string airportFile;
  std::string topicsFile;
  std::string playListFile;
  std::string screenSaverFile;
  std::string zipCode;
  std::string defaultImageDir;
  std::string trafficfile;
  std::string logFile;
  std::string logPath;
  std::string log;
  std::string httpsrvUrl;
  int httpsrvPort = 8778;
  std::string jbotsrvUrl;
  int jbotsvrPort = 7887;
  std::string jabberServerUrl;
  std::string installDir;
  // ---- not in the fixed list ----
  std::string jbotUserName;
  std::string jbotPassword;
  std::string testFile;
  // ---- optional keys of this platform ----
  std::string registrationServerUrl;
  std::string screenSaverServerUrl;
  std::string weatherServiceUrl;
  std::string trafficServiceUrl;
  std::string airportServiceUrl;
  std::string mediaPlayerCodebaseUrl;
  std::string trafficStreamUrl;
  std::string defaultPictureUrl;
  std::string allowedMessagingSenders;
  std::string profilesDir;
  std::string importDir;  // besides uploads/, the one folder contact files may be imported from ("": none)
  std::string jbotsvrBind;
  std::string jabberServerPort;  // the messaging server's client port
  std::string allowedClients;    // addresses and CIDR ranges that may call the request server
  std::string serverNames;       // host names, comma-separated, the household reaches the service by
  std::string backupDir;         // where backups go ("": "backups" in the store's folder)
  std::string backupTime;        // local HH:MM of the daily backup
  std::string backupKeep;        // "daily,weekly": how many copies of each are kept
};

// The built-in defaults.
Config defaults();

// A copy of the current record.
Config current();
// One value of the current record, copied under the lock: conf::get(&Config::databaseFile).
template <class T>
T get(T Config::*field);
// Replaces the whole record (tests, and the loader).
void replace(const Config& config);
// Sets jabberServerUrl (the registration exchange and setJabberName).
void setJabberServerUrl(const std::string& value);

// The file the loader reads: $DOMIVO_CONF, else "conf.txt" in the working directory.
std::string configFilePath();

// Reads the file into the current record by the loader rules. Throws IOError for a missing or
// unreadable file, KeyError naming the first missing fixed key, ValueError for a port that is not an
// integer; the values copied before the failure stay in the record.
void load(const std::string& path);
// The same rules applied to the text of a configuration file (the loader's parsing step, and fuzzing).
void loadText(const std::string& text);

extern template std::string get<std::string>(std::string Config::*field);
extern template int get<int>(int Config::*field);

}  // namespace domivo::conf
