#include "service/handler_table.h"

#include "handler/addressbook/address_book_handler.h"
#include "handler/calendar/calendar_handler.h"
#include "handler/jbot/jbot_handler.h"
#include "handler/setup/setup_handler.h"

namespace domivo::service {
namespace {

// The process-wide handler of class H, made on the first call. A construction that throws is tried
// again by the next call.
template <class H>
H& instance() {
  static H handler;
  return handler;
}

template <class H>
handler::Handler* make() {
  return &instance<H>();
}

using Factory = handler::Handler* (*)();

struct HandlerEntry {
  const char* name;
  Factory factory;  // nullptr: the name is accepted but its handler is not built in yet
};

// The seven handler names. A unit adds its handler by putting its factory on its line.
constexpr HandlerEntry kHandlers[] = {
    {"handler.CalendarHandler", &make<handler::calendar::CalendarHandler>},
    {"handler.SetupHandler", &make<handler::setup::SetupHandler>},
    {"handler.AddressBookHandler", &make<handler::addressbook::AddressBookHandler>},
    {"handler.ScreenSaverHandler", nullptr},
    {"handler.Htmlrender", nullptr},
    {"handler.HtmlLayoutMgr", nullptr},
    {"handler.JBotHandler", &make<handler::jbot::JBotHandler>},
};

const HandlerEntry* entryFor(const std::string& objName) {
  for (const HandlerEntry& entry : kHandlers) {
    if (objName == entry.name) return &entry;
  }
  return nullptr;
}

}  // namespace

bool isHandlerName(const std::string& objName) { return entryFor(objName) != nullptr; }

handler::Handler* findHandler(const std::string& objName) {
  const HandlerEntry* entry = entryFor(objName);
  if (entry == nullptr || entry->factory == nullptr) return nullptr;
  return entry->factory();
}

handler::calendar::CalendarServices& calendarServices() {
  return instance<handler::calendar::CalendarHandler>();
}

}  // namespace domivo::service
