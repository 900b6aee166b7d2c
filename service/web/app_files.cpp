#include "service/web/app_files.h"

namespace domivo::service::web {

std::optional<rpc::HttpReply> serveAppFile(const rpc::HttpRequest& request) { return std::nullopt; }

std::optional<rpc::HttpReply> serveUpload(const rpc::HttpRequest& request) { return std::nullopt; }

}  // namespace domivo::service::web
