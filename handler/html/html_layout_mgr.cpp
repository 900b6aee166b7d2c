#include "handler/html/html_layout_mgr.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pugixml.hpp>
#include <sstream>

#include "base/bundled_files.h"
#include "conf/config.h"
#include "handler/html/weather_panel.h"
#include "odb/root_keys.h"
#include "records/household/family_data_obj.h"
#include "records/household/user_data.h"
#include "records/root_keys.h"

namespace domivo::handler::html {
namespace {

constexpr const char* kInfoPrefix = "info :    class   HtmlLayoutMgr;method    ";
// Failures: "kind ==> text" and the operation's error line, to the console and the application log.
constexpr FailureEdge kEdge{Report::kConsoleAndLog, "error :    class   HtmlLayoutMgr;method    "};
constexpr const char* kWeatherTopic = "weather";

// The order here is the column order of each row that getLayoutAttributes returns, so reordering
// or inserting a name shifts the values the client receives.
constexpr const char* kPanelFields[] = {"id", "width", "height", "zindex", "left", "top", "src"};

// A resolution names a file: letters and digits only ("1024", "1280x1024"), never a path.
void checkResolution(const std::string& resolution) {
  // The loop below accepts an empty text, which would otherwise lead to a file named just ".xml"
  // after the configured prefix.
  if (resolution.empty()) throw ValueError("empty resolution");
  for (char c : resolution) {
    // The cast matters because isalnum is undefined for negative char values. Dots and slashes are
    // refused, so "../x" fails at its first character.
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) throw ValueError("not a resolution: " + resolution);
  }
}

}  // namespace

// The fallback keeps just the last path component: "conf/1024.xml" is looked up as
// "prefs/1024.xml" among the bundled files.
std::string readPrefsFile(const std::string& path) {
  return runtime::readFileOrBundled(path, "prefs/" + std::filesystem::path(path).filename().string());
}

const MethodTable<HtmlLayoutMgr>& HtmlLayoutMgr::table() {
  using H = HtmlLayoutMgr;
  // Built once, on the first call, and shared by all instances. An operation must be listed here
  // to be reachable through processRequest.
  static const MethodTable<H> kTable{
      {"getLayoutAttributes", &positional<&H::getLayoutAttributes>},
      {"getFamilyUsers", &positional<&H::getFamilyUsers>},
      {"getDisplayPanel", &positional<&H::getDisplayPanel>},
  };
  return kTable;
}

Value HtmlLayoutMgr::processRequest(const std::string& methodName, const Value& args) {
  trace("processRequest", methodName);
  return kEdge.run("processRequest", [&] { return table().dispatch(*this, methodName, args); });
}

// Trace lines go to the application log alone, while failure lines also reach the console.
void HtmlLayoutMgr::trace(const char* method, const std::string& step) {
  log_App.write(kInfoPrefix + std::string(method) + "; " + step);
}

Value HtmlLayoutMgr::getLayoutAttributes(const Value& resolution) {
  return kEdge.run("getLayoutAttributes", [&]() -> Value {
    const std::string res = resolution.str();
    checkResolution(res);
    const std::string file = conf::get(&conf::Config::layoutPrefFile) + res + ".xml";
    trace("getLayoutAttributes", "reading " + file);
    const std::string text = readPrefsFile(file);
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) throw IOError("the layout file " + file + " is no XML document: " + parsed.description());
    const pugi::xml_node panels = doc.find_node([](const pugi::xml_node& n) {
      return n.type() == pugi::node_element && std::string_view(n.name()) == "Panels";
    });
    if (!panels) throw KeyError("Panels");
    Value rows = Value::newList();
    for (pugi::xml_node panel : panels.children("Panel")) {
      Value row = Value::newList();
      for (const char* field : kPanelFields) {
        pugi::xml_node element = panel.child(field);
        if (!element || element.text().empty()) throw KeyError(field);
        row.asList()->append(Value(std::string(element.text().get())));
      }
      rows.asList()->append(row);
    }
    trace("getLayoutAttributes", std::to_string(rows.asList()->size()) + " panels");
    return rows;
  });
}

Value HtmlLayoutMgr::getFamilyUsers() {
  return kEdge.run("getFamilyUsers", [&]() REQUIRES(odb::storeMutex()) -> Value {
    const Value family = odb::getRootData(records::kFamily);
    if (family.isNone()) throw KeyError(records::kFamily);
    const Value names = family.as<records::FamilyDataObj>()->userNames();
    Value rows = Value::newList();
    for (const Value& name : *names.asList()) {
      trace("getFamilyUsers", "reading member " + name.str());
      const Value record = odb::getRootData(name.asString());
      if (record.isNone()) throw KeyError(name.str());
      auto user = record.as<records::UserData>();
      rows.asList()->append(Value::newList(
          {user->firstName(), user->lastName(), user->dob(), user->iconUrl(), user->preferedColor()}));
    }
    return rows;
  });
}

Value HtmlLayoutMgr::getDisplayPanel(const Value& topic, const Value& subtopic) {
  return kEdge.run("getDisplayPanel", [&]() -> Value {
    const std::string name = topic.asString();
    if (name != kWeatherTopic) throw ValueError("no display panel for the topic " + name);
    const std::string file = conf::get(&conf::Config::weatherFile);
    trace("getWeatherPanel", "reading " + file);
    const WeatherPanel panel = weatherPanel(readPrefsFile(file), name, subtopic.asString());
    return Value::newList({Value(name), Value(panel.nextSubtopic), Value(panel.markup)});
  });
}

}  // namespace domivo::handler::html
