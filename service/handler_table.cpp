#include "service/handler_table.h"

#include <map>
#include <memory>
#include <mutex>

#include "handler/addressbook/address_book_handler.h"
#include "handler/calendar/calendar_handler.h"
#include "handler/setup/setup_handler.h"

namespace domivo::service {
namespace {

using Factory = std::unique_ptr<handler::Handler> (*)();

template <class H>
std::unique_ptr<handler::Handler> make() {
  return std::make_unique<H>();
}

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
    {"handler.JBotHandler", nullptr},
};

const HandlerEntry* entryFor(const std::string& objName) {
  for (const HandlerEntry& entry : kHandlers) {
    if (objName == entry.name) return &entry;
  }
  return nullptr;
}

std::mutex tableMu;
// The handlers created so far, by name; never erased. Guarded by tableMu.
std::map<std::string, std::unique_ptr<handler::Handler>>& instances() {
  static std::map<std::string, std::unique_ptr<handler::Handler>> created;
  return created;
}

}  // namespace

bool isHandlerName(const std::string& objName) { return entryFor(objName) != nullptr; }

handler::Handler* findHandler(const std::string& objName) {
  const HandlerEntry* entry = entryFor(objName);
  if (entry == nullptr || entry->factory == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(tableMu);
  auto& created = instances();
  auto it = created.find(objName);
  if (it == created.end()) it = created.emplace(objName, entry->factory()).first;
  return it->second.get();
}

}  // namespace domivo::service
