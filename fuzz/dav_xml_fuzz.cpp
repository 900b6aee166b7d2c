// Feeds arbitrary bytes to the sync routes' XML reader as a request body: never a crash; a body that
// is read yields names whose walk terminates, and a multistatus built from them serializes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/dav/dav_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo::service::dav;
  const std::string body(reinterpret_cast<const char*>(data), size);
  auto doc = parseBody(body);
  if (!doc) return 0;
  const pugi::xml_node root = doc->document_element();
  const PropRequest asked = propRequestOf(root);
  MultiStatus ms;
  pugi::xml_node prop = ms.addPropStat(ms.addResponse("/dav/"), "HTTP/1.1 404 Not Found");
  for (const QName& name : asked.names) ms.element(prop, name);
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) (void)qnameOf(c);
  (void)ms.str();
  return 0;
}
