/*
 * Gives store tests numbered names, record class registration, temporary store paths and
 * whole-file reads and writes. The folders behind the paths are kept in one process-wide list, so
 * a path stays usable after the call that made it returns.
 */
#include "testing/test_records.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "testing/temp_dir.h"

namespace domivo::testsupport {

std::string numbered(const char* prefix, int64_t n) {
  // Built in two steps: GCC 12 warns falsely about a literal plus std::to_string.
  std::string out(prefix);
  out += std::to_string(n);
  return out;
}

// seedName(5) is "s1005"; for j from 0 to 8999 the number keeps four digits, so text order matches
// numeric order.
std::string seedName(int j) { return numbered("s", 1000 + j); }

void registerTestRecords() {
  registerRecordClass(Counter::kClassName, [] { return std::make_shared<Counter>(); });
  registerRecordClass(Entry::kClassName, [] { return std::make_shared<Entry>(); });
}

namespace {

// The folders freshStorePath() made, removed when the test process ends.
struct MadeDirectories {
  std::mutex mu;
  std::vector<std::unique_ptr<TempDir>> dirs;  // guarded by mu
};

MadeDirectories& madeDirectories() {
  static MadeDirectories made;
  return made;
}

}  // namespace

std::string freshStorePath(const std::string& name) {
  // Each call makes its own folder, so the same name twice gives two different paths.
  auto dir = std::make_unique<TempDir>("domivo-store");
  std::string path = dir->file(name);
  std::lock_guard<std::mutex> lock(madeDirectories().mu);
  madeDirectories().dirs.push_back(std::move(dir));
  return path;
}

// A file that cannot be opened gives an empty text, just as an empty file does.
std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace domivo::testsupport
