// Fuzzes the two parsers of the web app's access rules with any bytes: the first line is an
// allowedClients setting, the rest a peer address and a request path, one per line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/web/allowed_clients.h"
#include "service/web/app_files.h"

namespace {

std::string_view takeLine(std::string_view& text) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace domivo::service::web;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view setting = takeLine(input);
  const std::string peer(takeLine(input));
  const std::string_view target = takeLine(input);

  const ClientRanges ranges = ClientRanges::parse(setting, [](const std::string&) {});
  (void)ranges.admits(peer);
  // Whatever the setting, an address that does not parse is never admitted.
  if (ranges.admits("not an address")) std::abort();

  if (std::optional<std::string> file = appFilePath(target)) {
    // A served path is relative, names no hidden or parent entry and has a served type.
    if (file->empty() || file->front() == '/' || file->find("/.") != std::string::npos || file->front() == '.' ||
        file->find("//") != std::string::npos || appContentType(*file).empty()) {
      std::abort();
    }
  }
  return 0;
}
