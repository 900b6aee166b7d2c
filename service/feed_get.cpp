#include "service/feed_get.h"

namespace domivo::service {

std::optional<rpc::HttpReply> serveFeed(const rpc::HttpRequest& request) { return std::nullopt; }

}  // namespace domivo::service
