#include "rpc/http_client.h"

namespace domivo::rpc {
std::string httpGet(const std::string&, std::chrono::seconds) { return {}; }
}  // namespace domivo::rpc
