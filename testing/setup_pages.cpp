/*
 * Builds page values in memory: plain lists of texts, and a primary page whose names and
 * per-member entries are parallel lists. Only the names and the password vary between callers; the
 * other entries are fixed.
 */
#include "testing/setup_pages.h"

namespace domivo::testsupport {

Value texts(std::initializer_list<const char*> items) {
  Value out = Value::newList();
  for (const char* t : items) out.asList()->append(t);
  return out;
}

Value primaryPage(const Value& names, const char* password) {
  // One entry per name in the same order, so index i in UserInfo belongs to index i in UserArr. A
  // name "Ann" gives the Url "Ann.gif", and no names give an empty list.
  Value infos = Value::newList();
  for (const Value& n : *names.asList()) infos.asList()->append(Value::newMap({{"Url", n.str() + ".gif"}}));
  return Value::newMap({{"UserArr", names},
                        {"UserInfo", infos},
                        {"PhoneNumber", "555"},
                        {"AddArr", texts({"1 Elm St", "Springfield, IL 62704"})},
                        {"RentalFlag", "0"},
                        {"HouseType", ""},
                        {"HouseCountFlag", ""},
                        {"HouseCount", ""},
                        {"LName", "Doe"},
                        {"CarArr", Value::newList()},
                        {"PetArr", Value::newList()},
                        {"locatval", ""},
                        {"emailId", ""},
                        {"passwd", password},
                        {"ZipCode", "62704"},
                        {"CountryName", ""},
                        {"CountryVal", ""},
                        {"PlaceName", ""},
                        {"PlaceVal", ""}});
}

}  // namespace domivo::testsupport
