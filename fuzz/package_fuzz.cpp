// Fuzz target: the module package loader on arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/package.h"
#include "host/report.h"

namespace {

// Reports are expected here; they go nowhere.
class DiscardSink : public domivo::host::ReportSink {
 public:
  bool write(uint32_t, const std::string&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DiscardSink sink;
  domivo::host::setReportSink(&sink);
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  if (file == nullptr) return 0;
  auto package = domivo::host::readModulePackage(file);
  std::fclose(file);
  if (package) {
    // Every code pointer must lie inside the data block.
    const unsigned char* begin = package->data.get();
    for (const auto& record : package->table) {
      if (record.code == nullptr) continue;
      const int64_t length = record.size < 0 ? -int64_t{record.size} : int64_t{record.size};
      if (record.code < begin || record.code + length > begin + package->dataLength) std::abort();
    }
  }
  return 0;
}
