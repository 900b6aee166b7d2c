// What the month page and popup tests share: a real store with an event container, the calendar and
// set-up handlers, and the Htmlrender over them, called as the dispatcher calls it (store lock held).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "handler/calendar/calendar_handler.h"
#include "handler/html/html_render.h"
#include "handler/setup/setup_handler.h"
#include "odb/root_keys.h"
#include "odb/store.h"
#include "records/calendar/event_list_obj.h"
#include "records/calendar/event_parts.h"
#include "records/calendar/simple_entry_obj.h"
#include "testing/records_fixture.h"
#include "testing/scratch_store.h"

namespace domivo::handler::html {

inline Value names(std::initializer_list<const char*> list) {
  Value v = Value::newList();
  for (const char* n : list) v.asList()->append(n);
  return v;
}

inline Value typeTag(const char* tag) { return Value(std::make_shared<records::EventTypeObj>(tag, "")); }

// An appointment with holiday 0; `title` may be any value.
inline std::shared_ptr<records::EventObj> appointment(const char* id, Value title, const char* date,
                                                      const char* start, const char* end, Value users) {
  auto period = Value(std::make_shared<records::EventPeriodObj>(date, start, date, end));
  return std::make_shared<records::SimpleEntryObj>(title, title, typeTag("SimpleEntry"), period,
                                                   Value(std::make_shared<records::PlaceObj>("")), "", users,
                                                   id, "", "", "", "");
}

class HtmlPagesTest : public testsupport::RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    calendar_ = std::make_unique<calendar::CalendarHandler>();
    setup_ = std::make_unique<setup::SetupHandler>();
    render_ = std::make_unique<Htmlrender>(*calendar_, *setup_);
  }
  void TearDown() override {
    render_.reset();
    setup_.reset();
    calendar_.reset();
  }

  void seed(std::vector<std::shared_ptr<Record>> entries,
            std::vector<std::pair<std::string, Value>> more = {}) {
    auto events = std::make_shared<records::EventListObj>();
    for (const auto& e : entries) events->addEvent(e->get("eventID"), Value(e));
    MutexLock lock(odb::storeMutex());
    auto root = odb::storeRoot();
    root->setItem("Events", Value(events));
    for (auto& [key, value] : more) root->setItem(key, value);
    odb::getConn()->commit();
  }

  Value call(const std::string& method, Value args) {
    MutexLock lock(odb::storeMutex());
    return render_->processRequest(method, args);
  }

  // The page's pieces joined.
  static std::string joined(const Value& pieces) {
    std::string html;
    for (const Value& p : *pieces.asList()) html += p.asString();
    return html;
  }

  bool logHas(const std::string& text) const { return appLog().find(text) != std::string::npos; }

  std::unique_ptr<calendar::CalendarHandler> calendar_;
  std::unique_ptr<setup::SetupHandler> setup_;
  std::unique_ptr<Htmlrender> render_;
};

}  // namespace domivo::handler::html
