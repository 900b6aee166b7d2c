// The family's web app: the bundled files under web/ served at /app/, and the contact-file upload.
#pragma once

#include <optional>

#include "rpc/http_server.h"

namespace domivo::service::web {

// The answer to a GET under "/app/", or nothing when the path is not an app route.
std::optional<rpc::HttpReply> serveAppFile(const rpc::HttpRequest& request);

// The answer to a POST of "/app/upload", or nothing when the request is not an upload.
std::optional<rpc::HttpReply> serveUpload(const rpc::HttpRequest& request);

}  // namespace domivo::service::web
