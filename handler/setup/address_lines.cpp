/*
 * Splits an address into street, city and state, reading at most two lines and dropping the zip
 * code.
 */
#include "handler/setup/address_lines.h"

#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/text.h"

namespace domivo::handler::setup {
Value splitAddressLines(const Value& lines) {
  const ValueList& list = *lines.asList();
  Value street = "";
  Value city = "";
  Value state = "";
  if (!list.empty()) street = list.at(0).asString();
  if (list.size() >= 2) {
    std::string_view second = list.at(1).asString();
    size_t comma = second.find(',');
    if (comma == std::string_view::npos) throw IndexError("list index out of range");
    size_t next = second.find(',', comma + 1);
    // The state's part ends at a second comma, if there is one: "Springfield, IL 62704, USA"
    // leaves " IL 62704", which gives "IL". Without a space after trimming, the whole part becomes
    // the state.
    std::string_view afterComma =
        second.substr(comma + 1, next == std::string_view::npos ? std::string_view::npos : next - comma - 1);
    city = std::string(trim(second.substr(0, comma)));
    std::string_view rest = trim(afterComma);
    state = std::string(rest.substr(0, rest.find(' ')));
  }
  return Value::newMap({{"Street", street}, {"City", city}, {"State", state}});
}

}  // namespace domivo::handler::setup
