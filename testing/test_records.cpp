#include "testing/test_records.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace domivo::testsupport {

std::string numbered(const char* prefix, int64_t n) {
  // Built in two steps: GCC 12 warns falsely about a literal plus std::to_string.
  std::string out(prefix);
  out += std::to_string(n);
  return out;
}

std::string seedName(int j) { return numbered("s", 1000 + j); }

void registerTestRecords() {
  registerRecordClass(Counter::kClassName, [] { return std::make_shared<Counter>(); });
  registerRecordClass(Entry::kClassName, [] { return std::make_shared<Entry>(); });
}

namespace {

// Removes the directories freshStorePath() made when the test process ends.
struct MadeDirectories {
  std::mutex mu;
  std::vector<std::filesystem::path> dirs;  // guarded by mu
  ~MadeDirectories() {
    std::error_code ignored;
    for (const auto& dir : dirs) std::filesystem::remove_all(dir, ignored);
  }
};

MadeDirectories& madeDirectories() {
  static MadeDirectories made;
  return made;
}

}  // namespace

std::string freshStorePath(const std::string& name) {
  static std::atomic<int> counter{0};
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path dir =
      std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
      ("domivo-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    std::lock_guard<std::mutex> lock(madeDirectories().mu);
    madeDirectories().dirs.push_back(dir);
  }
  return (dir / name).string();
}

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
