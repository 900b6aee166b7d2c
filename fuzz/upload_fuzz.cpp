// Feeds arbitrary requests (fuzz_request.h) to the contact-file upload: never a crash; an accepted
// upload answers a path under uploads/ of a new file holding exactly the body, and a refused one
// stores nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/fuzz_request.h"
#include "service/web/app_files.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo;
  fuzzing::enterWorkDir();
  const fs::path uploads = fuzzing::workDir() / service::web::kUploadFolder;
  rpc::HttpRequest request =
      fuzzing::requestFrom(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::optional<rpc::HttpReply> reply = service::web::serveUpload(request);
  std::error_code ec;
  const bool stored = fs::exists(uploads, ec) && !fs::is_empty(uploads, ec);
  if (reply && reply->status == 200) {
    const std::string& path = reply->body;
    if (!path.starts_with("uploads/") || path.find("..") != std::string::npos) std::abort();
    std::ifstream in(fuzzing::workDir() / path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes != request.body) std::abort();
  } else if (stored) {
    std::abort();
  }
  fs::remove_all(uploads, ec);
  return 0;
}
