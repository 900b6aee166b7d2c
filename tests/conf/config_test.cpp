/*
 * Tests the process-wide configuration that loadText and load fill from key=value text and that
 * current and get read back. A load copies the fixed keys in a set order and stops with an
 * exception at the first one that is missing or malformed, so what came before it stays applied.
 * Optional keys are taken only after that copy has succeeded. The tests build their input with
 * fileText, read fields back by key name through valueOf, and return to the built-in values
 * between cases with replace(defaults()), since a load changes only the keys it reaches.
 */
#include "conf/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "testing/temp_dir.h"

namespace domivo::conf {
namespace {

// Every fixed key with a value different from its built-in default, in file order.
const std::vector<std::pair<std::string, std::string>> kFullFile = {
    {"layoutPrefFile", "/srv/p/htmllayout"},
    {"databaseFile", "/srv/d/db"},
    {"perlFile", "/srv/s/f.pl"},
    {"weatherFile", "/srv/p/w.xml"},
    {"trafficIncidentsFile", "/srv/p/t.xml"},
    {"nistFile", "/srv/p/n.htm"},
    {"zipsFile", "/srv/p/z.txt"},
    {"TVFile", "/srv/p/tv.htm"},
    {"airportFile", "/srv/p/a.xml"},
    {"topicsFile", "/srv/p/topics.xml"},
    {"playListFile", "/srv/p/pl.xml"},
    {"screenSaverFile", "/srv/p/ss.xml"},
    {"zipCode", "02134"},
    {"defaultImageDir", "/srv/ui/"},
    {"trafficfile", "/srv/p/tb.xml"},
    {"logFile", "/srv/p/lf.txt"},
    {"logPath", "/srv/log/"},
    {"log", "app.txt"},
    {"httpsrvUrl", "http://h:9000"},
    {"httpsrvPort", "9000"},
    {"jbotsrvUrl", "http://h:9001"},
    {"jbotsvrPort", "9001"},
    {"jabberServerUrl", "chat.example/x"},
    {"installDir", "/srv"},
};

// Writes one key=value line per entry of kFullFile, leaving out the entry named by skip. The
// default "" matches no key, so the text is then complete and loads without error.
std::string fileText(const std::string& skip = "") {
  std::string text;
  for (const auto& [key, value] : kFullFile) {
    if (key != skip) text += key + "=" + value + "\n";
  }
  return text;
}

// The value of a fixed key in a record, as text.
std::string valueOf(const Config& c, const std::string& key) {
  // The ports are integers in the record, so they are turned into decimal text to be compared with
  // the file's values: "+7" in a file reads back as "7". The spellings jbotsrv and jbotsvr are
  // both in use among the keys and must be kept apart.
  if (key == "httpsrvPort") return std::to_string(c.httpsrvPort);
  if (key == "jbotsvrPort") return std::to_string(c.jbotsvrPort);
  const std::pair<const char*, std::string Config::*> fields[] = {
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
      {"jbotsrvUrl", &Config::jbotsrvUrl},
      {"jabberServerUrl", &Config::jabberServerUrl},
      {"installDir", &Config::installDir},
  };
  for (const auto& [name, field] : fields) {
    if (key == name) return c.*field;
  }
  // Records a failure without leaving the function, so a key added to kFullFile but not to this
  // table fails the test even where "" would be the expected value.
  ADD_FAILURE() << "unknown key " << key;
  return "";
}

// The configuration outlives a single test, so it is reset on both sides: before, to start from
// known values, and after, so that nothing loaded here reaches other tests in the same process.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { replace(defaults()); }
  void TearDown() override { replace(defaults()); }
};

TEST_F(ConfigTest, DefaultsServeAFreshCheckout) {
  Config c = defaults();
  EXPECT_EQ(c.defaultImageDir.back(), '/');
  EXPECT_EQ(c.httpsrvPort, 8778);
  EXPECT_EQ(c.jbotsvrPort, 7887);
  EXPECT_EQ(c.httpsrvUrl, "http://localhost:8778");
  EXPECT_EQ(c.jbotsrvUrl, "http://localhost:7887");
  EXPECT_EQ(c.log, "log.txt");
  EXPECT_EQ(c.jbotsvrBind, "127.0.0.1");
  EXPECT_EQ(c.profilesDir, "/home");
  EXPECT_EQ(c.registrationServerUrl, "");
  EXPECT_EQ(c.jbotPassword, "");
  EXPECT_EQ(c.serverNames, "");
  EXPECT_EQ(c.importDir, "");
  EXPECT_EQ(c.backupDir, "");
  EXPECT_EQ(c.backupTime, "03:00");
  EXPECT_EQ(c.backupKeep, "7,4");
}

TEST_F(ConfigTest, FullFileSetsEveryFixedKey) {
  loadText(fileText());
  Config c = current();
  for (const auto& [key, value] : kFullFile) EXPECT_EQ(valueOf(c, key), value) << key;
}

// A missing key stops the copy there: earlier keys take the file's values, it and later ones keep
// theirs. Checked for the first, an inner and the last key of the order.
TEST_F(ConfigTest, MissingKeyStopsTheCopyAtThatKey) {
  for (const std::string missing : {"layoutPrefFile", "databaseFile", "httpsrvPort", "installDir"}) {
    // Each round needs fresh defaults, otherwise values copied in the previous round would look
    // like ones this load had set.
    replace(defaults());
    try {
      loadText(fileText(missing));
      ADD_FAILURE() << "no error for missing " << missing;
    } catch (const KeyError& e) {
      EXPECT_EQ(e.text(), missing);
    }
    Config c = current();
    bool before = true;
    for (const auto& [key, value] : kFullFile) {
      // Turns false at the missing key and stays so. With databaseFile missing, only
      // layoutPrefFile is expected from the file and the other 23 keys at their defaults; with
      // installDir missing, the first 23 come from the file.
      if (key == missing) before = false;
      EXPECT_EQ(valueOf(c, key), before ? value : valueOf(defaults(), key)) << missing << " / " << key;
    }
  }
}

TEST_F(ConfigTest, PortThatIsNotAnIntegerStopsTheCopy) {
  // The empty text is a key that is present with a bad value, hence ValueError and not KeyError.
  // The last number is too large for 32 bits.
  for (const std::string bad : {"abc", "", "90 00", "0x10", "9000.0", "99999999999"}) {
    replace(defaults());
    std::string text = fileText();
    // 16 is the length of "httpsrvPort=9000", so the whole entry is swapped and its newline stays.
    text.replace(text.find("httpsrvPort=9000"), 16, "httpsrvPort=" + bad);
    EXPECT_THROW(loadText(text), ValueError) << bad;
    Config c = current();
    // httpsrvUrl comes just before the port in the order and has already been copied; the port
    // itself and jbotsrvUrl after it keep their defaults.
    EXPECT_EQ(c.httpsrvUrl, "http://h:9000");
    EXPECT_EQ(c.httpsrvPort, 8778);
    EXPECT_EQ(c.jbotsrvUrl, "http://localhost:7887");
  }
}

TEST_F(ConfigTest, LineRules) {
  struct Case {
    std::string extra;  // lines added after the full file
    std::string key;
    std::string want;
  };
  // The extra lines follow the full file, so a key given again overrides the earlier one. Blanks
  // around key and value are dropped, and a value ends at a second '=', so "log=b=c" gives "b". A
  // line with an empty key, no '=' or another letter case leaves 02134 in place, while
  // "installDir=" counts as present and sets an empty value.
  const Case cases[] = {
      {"httpsrvPort = 9050 \r\n", "httpsrvPort", "9050"},
      {"log=b=c\n", "log", "b"},
      {"  zipCode\t=  01701  \n", "zipCode", "01701"},
      {"=zipCode=99999\n", "zipCode", "02134"},
      {"zipCode 99999\n", "zipCode", "02134"},
      {"ZIPCODE=99999\n", "zipCode", "02134"},
      {"installDir=\n", "installDir", ""},
      {"log=first\nlog=second\n", "log", "second"},
      {"jbotsvrPort=+7\n", "jbotsvrPort", "7"},
  };
  for (const Case& c : cases) {
    replace(defaults());
    loadText(fileText() + c.extra);
    EXPECT_EQ(valueOf(current(), c.key), c.want) << c.extra;
  }
}

TEST_F(ConfigTest, OptionalKeysOnlyWhenPresentAndOnlyAfterAFullCopy) {
  Config before = defaults();
  // These two optional keys are absent from the text below, so they must keep the values set here
  // instead of falling back to the defaults.
  before.jbotPassword = "kept";
  before.allowedMessagingSenders = "kept@h";
  replace(before);
  loadText(fileText() +
           "registrationServerUrl = http://reg:1\nprofilesDir=/profiles\n"
           "serverNames = home.example, Domivo \nimportDir = /srv/family exports \n"
           "backupDir = /srv/copies\nbackupTime = 04:30\nbackupKeep = 3,2\n");
  Config c = current();
  EXPECT_EQ((std::vector<std::string>{c.backupDir, c.backupTime, c.backupKeep}),
            (std::vector<std::string>{"/srv/copies", "04:30", "3,2"}));
  EXPECT_EQ(c.importDir, "/srv/family exports");
  EXPECT_EQ(c.serverNames, "home.example, Domivo");
  EXPECT_EQ(c.jbotPassword, "kept");
  EXPECT_EQ(c.allowedMessagingSenders, "kept@h");
  EXPECT_EQ(c.registrationServerUrl, "http://reg:1");
  EXPECT_EQ(c.profilesDir, "/profiles");
  EXPECT_EQ(c.jbotsvrBind, "127.0.0.1");

  replace(defaults());
  // installDir is the last fixed key, so even a failure there must keep the optional keys from
  // being applied, although their lines were in the text.
  EXPECT_THROW(loadText(fileText("installDir") + "jbotPassword=pw\nprofilesDir=/p\nserverNames=h\n"),
               KeyError);
  EXPECT_EQ(current().jbotPassword, "");
  EXPECT_EQ(current().serverNames, "");
  EXPECT_EQ(current().profilesDir, "/home");

  loadText(fileText() + "jbotPassword=pw\n");
  EXPECT_EQ(current().jbotPassword, "pw");
}

TEST_F(ConfigTest, LoadReadsTheFileAndAMissingFileChangesNothing) {
  const testsupport::TempDir temp("conf-test");
  const std::filesystem::path& dir = temp.path();
  std::filesystem::path file = dir / "conf.txt";
  EXPECT_THROW(load(file.string()), IOError);
  // A path that exists but is a directory fails in the same way as a missing file.
  EXPECT_THROW(load(dir.string()), IOError);
  EXPECT_EQ(current().databaseFile, defaults().databaseFile);
  // The temporary stream is closed at the end of this statement, which flushes the text before
  // load opens the file.
  std::ofstream(file) << fileText();
  load(file.string());
  EXPECT_EQ(current().databaseFile, "/srv/d/db");
}

TEST_F(ConfigTest, ConfigFilePathFollowsTheEnvironment) {
  // The variable may be set in the environment the tests run in, so it is cleared before the
  // fallback is checked, and again at the end for later tests.
  unsetenv("DOMIVO_CONF");
  EXPECT_EQ(configFilePath(), "conf.txt");
  setenv("DOMIVO_CONF", "/etc/domivo/conf.txt", 1);
  EXPECT_EQ(configFilePath(), "/etc/domivo/conf.txt");
  unsetenv("DOMIVO_CONF");
}

// Readers on other threads see whole values while the service thread replaces them.
TEST_F(ConfigTest, ConcurrentReadsSeeWholeValues) {
  // Each text repeats one letter, so a value mixed from two writes would equal neither a nor b.
  const std::string a(200, 'a');
  const std::string b(200, 'b');
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!done.load()) {
        std::string v = get(&Config::jabberServerUrl);
        std::string w = current().jabberServerUrl;
        for (const std::string* s : {&v, &w}) {
          // The default is also allowed, because a reader can run before the first write.
          if (*s != a && *s != b && *s != defaults().jabberServerUrl) ++torn;
        }
      }
    });
  }
  for (int i = 0; i < 2000; ++i) setJabberServerUrl(i % 2 ? a : b);
  done = true;
  // The readers hold references to this function's locals, so they must be joined before it
  // returns; after that the count is final.
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace domivo::conf
