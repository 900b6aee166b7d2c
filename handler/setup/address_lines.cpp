#include "handler/setup/address_lines.h"

#include <string>
#include <string_view>

#include "base/errors.h"

namespace domivo::handler::setup {
namespace {

std::string_view strip(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\n\r\v\f";
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

}  // namespace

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
    std::string_view afterComma =
        second.substr(comma + 1, next == std::string_view::npos ? std::string_view::npos : next - comma - 1);
    city = std::string(strip(second.substr(0, comma)));
    std::string_view rest = strip(afterComma);
    state = std::string(rest.substr(0, rest.find(' ')));
  }
  return Value::newMap({{"Street", street}, {"City", city}, {"State", state}});
}

}  // namespace domivo::handler::setup
