/*
 * Looks up files packed into the executable by walking a table of records that is installed once
 * through an atomic pointer. readFileOrBundled() tries the disk first, then turns the bundled path
 * into a dotted unit name and copies that unit's bytes out of the table.
 */
#include "base/bundled_files.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/errors.h"

namespace domivo::runtime {
namespace {
// Written once before other threads exist; atomic so that a late reader never sees a torn pointer.
std::atomic<const FrozenModule*> gTable{nullptr};
}  // namespace

void setFrozenModules(const FrozenModule* table) { gTable.store(table, std::memory_order_release); }

// The acquire pairs with the release in setFrozenModules(), so a thread that sees the pointer also
// sees the records written before it was stored.
const FrozenModule* frozenModules() { return gTable.load(std::memory_order_acquire); }

const FrozenModule* findFrozenModule(std::string_view name) {
  // With no table installed the loop body never runs; otherwise the record with a null name ends
  // it.
  for (const FrozenModule* m = frozenModules(); m != nullptr && m->name != nullptr; ++m) {
    if (name == m->name) return m;
  }
  return nullptr;
}

std::string bundledUnitName(std::string_view relativePath) {
  std::string name(relativePath);
  for (char& c : name) {
    if (c == '/') c = '.';
  }
  return name;
}

std::optional<std::string> bundledFile(std::string_view unitName) {
  const FrozenModule* m = findFrozenModule(unitName);
  if (m == nullptr) return std::nullopt;
  // A unit without bytes exists but is empty, which callers can tell from nullopt.
  if (m->code == nullptr) return std::string();
  // The size's sign only marks package units; the bytes are |size| long either way.
  const int64_t length = std::llabs(static_cast<int64_t>(m->size));
  return std::string(reinterpret_cast<const char*>(m->code), static_cast<size_t>(length));
}

std::string readFileOrBundled(const std::string& path, std::string_view bundledPath) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A regular file that cannot be opened throws here instead of falling back to the bundled
    // copy.
    if (!in.good() && !in.eof()) throw IOError("cannot read " + path);
    return text.str();
  }
  if (std::optional<std::string> bundled = bundledFile(bundledUnitName(bundledPath))) return *bundled;
  throw IOError("[Errno 2] No such file or directory: '" + path + "'");
}

}  // namespace domivo::runtime
