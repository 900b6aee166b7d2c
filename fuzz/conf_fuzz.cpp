// Feeds arbitrary bytes to the configuration loader: it may refuse them with one of its error kinds,
// but must never crash or leave the record half-written in a way later reads trip over.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/errors.h"
#include "conf/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  domivo::conf::replace(domivo::conf::defaults());
  try {
    domivo::conf::loadText(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const domivo::Error&) {
  }
  domivo::conf::Config c = domivo::conf::current();
  (void)c;
  return 0;
}
