#include "service/handler_table.h"

#include "handler/addressbook/address_book_handler.h"
#include "handler/calendar/calendar_handler.h"
#include "handler/html/html_layout_mgr.h"
#include "handler/html/html_render.h"
#include "handler/jbot/jbot_handler.h"
#include "handler/screensaver/screen_saver_handler.h"
#include "handler/setup/setup_handler.h"
#include "service/mail/mail_senders.h"

namespace domivo::service {
namespace {

// The process-wide handler of class H, made on the first call. A construction that throws is tried
// again by the next call.
template <class H>
H& instance() {
  static H handler;
  return handler;
}

// The calendar handler posts its mail to the process-wide sender threads. The senders are made first,
// so they outlive the handler.
template <>
handler::calendar::CalendarHandler& instance() {
  static handler::calendar::CalendarHandler handler(&mail::mailSenders());
  return handler;
}

template <class H>
handler::Handler* make() {
  return &instance<H>();
}

// The HTML pages read the calendar and the set-up page store through those handlers' instances.
handler::Handler* makeHtmlrender() {
  static handler::html::Htmlrender handler(instance<handler::calendar::CalendarHandler>(),
                                           instance<handler::setup::SetupHandler>());
  return &handler;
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
    {"handler.ScreenSaverHandler", &make<handler::screensaver::ScreenSaverHandler>},
    {"handler.Htmlrender", &makeHtmlrender},
    {"handler.HtmlLayoutMgr", &make<handler::html::HtmlLayoutMgr>},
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
