// "handler.HtmlLayoutMgr": what the browser client needs to lay out its main page: the panels of the
// page for a screen resolution (from the layout file of that resolution), the family members' rows,
// and the weather box (from the weather file).
//
// Files are read from their configured paths (layoutPrefFile + resolution + ".xml", weatherFile);
// when a configured file does not exist, the executable's bundled default of the same file name
// ("prefs." + file name) is read instead, so a fresh install answers.
//
// Failure convention: each operation writes "info" trace lines; a failure writes "kind ==> text" and
// the operation's error line to the application log and the console, and the request answers nothing.
//
// Thread rule: runs on the request server's thread with odb::storeMutex() held by the dispatcher; the
// handler keeps no state between requests.
#pragma once

#include <string>

#include "applog/app_log.h"
#include "base/value.h"
#include "handler/handler.h"

namespace domivo::handler::html {

class HtmlLayoutMgr : public Handler {
 public:
  HtmlLayoutMgr() = default;

  // REQUIRES: odb::storeMutex() held.
  Value processRequest(const std::string& methodName, const Value& args) REQUIRES(odb::storeMutex()) override;

  // ---- operations (REQUIRES: odb::storeMutex() held) ----
  // One row [id, width, height, zindex, left, top, src] per Panel of the first Panels element.
  Value getLayoutAttributes(const Value& resolution) REQUIRES(odb::storeMutex());
  // One row [firstName, lastName, dob, iconUrl, preferedColor] per member, in the household's order.
  Value getFamilyUsers() REQUIRES(odb::storeMutex());
  // For the topic "weather": [topic, next subtopic, markup]; any other topic fails.
  Value getDisplayPanel(const Value& topic, const Value& subtopic) REQUIRES(odb::storeMutex());

 private:
  void trace(const char* method, const std::string& step);

  static const MethodTable<HtmlLayoutMgr>& table();

  // ---- has its own synchronization ----
  applog::Log log_App;
};

// The text of the configured file, or of the bundled file of the same name when the configured one
// does not exist. IOError when neither can be read.
std::string readPrefsFile(const std::string& path);

}  // namespace domivo::handler::html
