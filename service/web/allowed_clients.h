// Which client addresses the request server answers (the setting allowedClients).
#pragma once

#include "rpc/http_server.h"
#include "conf/config.h"

namespace domivo::service::web {

// The filter the request server admits its clients through, built from the configuration.
rpc::HttpServer::PeerFilter allowedClientsFilter(const conf::Config& config);

}  // namespace domivo::service::web
