// Feeds arbitrary bytes to the page layout manager as the layout file of a resolution: the request may
// answer nothing (the failure is logged), but never crash, and what it answers is a list of rows of
// seven texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "fuzz/fuzz_workdir.h"
#include "handler/html/html_layout_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo;
  static handler::html::HtmlLayoutMgr* manager = [] {
    fuzzing::workDir();
    conf::Config config = conf::current();
    config.layoutPrefFile = (fuzzing::workDir() / "layout").string();
    conf::replace(config);
    return new handler::html::HtmlLayoutMgr();
  }();
  fuzzing::writeFile("layout1024.xml", std::string_view(reinterpret_cast<const char*>(data), size));
  MutexLock lock(odb::storeMutex());
  const Value rows = manager->getLayoutAttributes(Value("1024"));
  if (rows.isNone()) return 0;
  if (!rows.isList()) std::abort();
  for (const Value& row : *rows.asList()) {
    if (!row.isList() || row.asList()->size() != 7) std::abort();
    for (const Value& cell : *row.asList()) {
      if (!cell.isString()) std::abort();
    }
  }
  return 0;
}
